"""Kelvo archives from Python: open and write archives, walk element trees, read and write
the format's elements as plain values and numpy arrays, check archives, convert extensions.

Failures the library reports raise zelkelvo.Error; arguments of the wrong type or value raise
TypeError or ValueError.
"""

from collections.abc import Mapping as _Mapping

from ._values import (Entry, Error, Light, Material, Plane, RGBA, Viewpoint,  # noqa: F401
                      Viewpoint2D)
from ._zelkelvo import (HAVE_CHECK, Archive, Attributes, Element, Writer,  # noqa: F401
                        check, decode_extension, encode_extension, open, parse, points, read,
                        read_color, read_image, read_light, read_material, read_matrix,
                        read_plane, read_point, read_render_style, read_vector,
                        read_viewpoint, write_attributes, write_color, write_entity,
                        write_header, write_image, write_instance, write_instance_rep,
                        write_light, write_material, write_matrix, write_plane, write_point,
                        write_reference, write_reference_rep, write_render_style,
                        write_rep_format, write_vector, write_viewpoint)

_Mapping.register(Attributes)

__all__ = [name for name in dir() if not name.startswith("_")]
