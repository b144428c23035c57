"""Kelvo archives from Python: open and write archives, walk element trees, read and write
the format's elements as plain values and numpy arrays, check archives, convert extensions.

Failures the library reports raise zelkelvo.Error; a file that cannot be opened, created or
completed raises the OSError subclass that Python's own file calls raise (FileNotFoundError,
PermissionError, IsADirectoryError ...); arguments of the wrong type or value raise TypeError or
ValueError. Single-precision values (colours, light and material parameters, viewpoints) come
back as the shortest decimal that reads as the same float: 0.1255, not 0.12549999356269836.
"""

import functools as _functools
from collections.abc import Mapping as _Mapping

from . import _zelkelvo
from ._values import (Entry, Error, Light, Material, Plane, RGBA, Viewpoint,  # noqa: F401
                      Viewpoint2D)
from ._zelkelvo import Archive, Attributes, Element, Writer  # noqa: F401

__version__ = _zelkelvo.__version__

# Always true: the check is part of every build (kept for scripts that test it).
HAVE_CHECK = True

_Mapping.register(Attributes)


def _export(native):
    """The native function as a function of this module, which pickles by reference (a native
    function does not: it belongs to a capsule), so that it can be sent to other processes."""

    @_functools.wraps(native)
    def call(*args, **kwargs):
        return native(*args, **kwargs)

    call.__module__ = __name__
    call.__qualname__ = native.__name__
    return call


for _name in dir(_zelkelvo):
    _native = getattr(_zelkelvo, _name)
    if not _name.startswith("_") and type(_native).__name__ == "builtin_function_or_method":
        globals()[_name] = _export(_native)
del _name, _native

__all__ = sorted(name for name in dir() if not name.startswith("_"))
