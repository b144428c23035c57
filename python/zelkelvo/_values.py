"""The plain value types that the readers return and the writers take."""

import dataclasses
import typing
from typing import Any, Optional, Tuple

Triple = Tuple[float, float, float]


class Error(Exception):
    """A failure reported by the library: its result code, the code's name and the message.

    line and column say where a document is not well formed (0 when the failure has no place).
    """

    def __init__(self, message: str, code: int, code_name: str, line: int = 0, column: int = 0):
        super().__init__(message)
        self.message = message
        self.code = code
        self.code_name = code_name
        self.line = line
        self.column = column

    def __reduce__(self):
        return type(self), (self.message, self.code, self.code_name, self.line, self.column)


class ArchiveWarning(UserWarning):
    """An archive is read in spite of records that disagree (an end record that counts fewer
    entries than its directory holds): other tools may read it otherwise."""


class Entry(typing.NamedTuple):
    """An entry of an archive; method is the compression method as `kelvo list` names it ("stored", "deflate", "bzip2" ...)."""

    name: str
    size: int
    compressed_size: int
    method: str


class RGBA(typing.NamedTuple):
    """A colour, each component on the scale 0 to 1."""

    red: float
    green: float
    blue: float
    alpha: float = 1.0


class Plane(typing.NamedTuple):
    """A plane through origin with that normal (not made unit)."""

    origin: Triple
    normal: Triple


@dataclasses.dataclass
class Viewpoint:
    """A 3D viewpoint; projection is "perspective" or "parallel"."""

    projection: str = "perspective"
    origin: Triple = (0.0, 0.0, 0.0)
    sight: Triple = (0.0, 0.0, -1.0)
    up: Triple = (0.0, 1.0, 0.0)
    target: Triple = (0.0, 0.0, -1.0)
    field_of_view: float = 45.0
    zoom: float = 1.0
    near_plane: float = 0.1
    far_plane: float = 1000.0


@dataclasses.dataclass
class Viewpoint2D:
    """A 2D viewpoint: the origin it looks at and its zoom."""

    origin: Tuple[float, float] = (0.0, 0.0)
    zoom: float = 1.0


@dataclasses.dataclass
class Light:
    """A light source; kind is "directional", "point" (outer angle 180) or "spot" (below)."""

    kind: str = "directional"
    on: bool = True
    ambient: Triple = (0.0, 0.0, 0.0)
    diffuse: Triple = (1.0, 1.0, 1.0)
    specular: Triple = (1.0, 1.0, 1.0)
    position: Triple = (0.0, 0.0, 0.0)
    direction: Triple = (0.0, 0.0, -1.0)
    outer_angle: float = 180.0
    exponent: float = 0.0
    attenuation: Triple = (1.0, 0.0, 0.0)


@dataclasses.dataclass
class Material:
    """A basic material, or a texture material when texture holds its image.

    texture is a numpy uint8 array (height, width, channels); it is left out of comparisons.
    texture_function and texture_wrapping (s, t) hold the library's enumeration values.
    """

    ambient: Triple = (0.0, 0.0, 0.0)
    diffuse: Triple = (0.0, 0.0, 0.0)
    specular: Triple = (0.0, 0.0, 0.0)
    ambient_coefficient: float = 1.0
    diffuse_coefficient: float = 1.0
    specular_coefficient: float = 1.0
    transparency: float = 0.0
    specular_exponent: float = 0.5859
    reflectivity: float = 0.0
    texture: Optional[Any] = dataclasses.field(default=None, compare=False)
    texture_function: int = 1
    texture_wrapping: Tuple[int, int] = (1, 1)
