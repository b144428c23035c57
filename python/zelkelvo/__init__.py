"""Kelvo archives from Python: open and write archives, walk element trees, read and write
the format's elements as plain values and numpy arrays, check and export archives, convert
extensions.

Failures the library reports raise zelkelvo.Error; a file that cannot be opened, created or
completed raises the OSError subclass that Python's own file calls raise (FileNotFoundError,
PermissionError, IsADirectoryError ...); arguments of the wrong type or value raise TypeError or
ValueError. Single-precision values (colours, light and material parameters, viewpoints) come
back as the shortest decimal that reads as the same float: 0.1255, not 0.12549999356269836.
"""

import copyreg as _copyreg
import sys as _sys
import types as _types
from collections.abc import Mapping as _Mapping

from ._values import (ArchiveWarning, Entry, Error, Light, Material, Plane,  # noqa: F401
                      RGBA, Viewpoint, Viewpoint2D)
from ._zelkelvo import (Archive, Attributes, Element, Writer, __version__,  # noqa: F401
                        check, check_many, decode_extension, encode_extension, export_gltf,
                        open, parse, points, read, read_color, read_image, read_light,
                        read_material, read_matrix, read_plane, read_point, read_render_style,
                        read_vector, read_viewpoint, save_png, write_attributes, write_color,
                        write_entity, write_header, write_image, write_instance,
                        write_instance_rep, write_light, write_material, write_matrix,
                        write_plane, write_point, write_reference, write_reference_rep,
                        write_render_style, write_rep_format, write_vector, write_viewpoint)

# Always true: the check is part of every build (kept for scripts that test it).
HAVE_CHECK = True

_Mapping.register(Attributes)


_previous_reducer = _copyreg.dispatch_table.get(_types.BuiltinFunctionType)


def _reduce_native_function(function):
    """Pickles the module's native functions by reference, as Python's own functions are (by
    default a native function pickles its capsule, which cannot be), so that they can be sent
    to other processes: a process pool, a Dask cluster. Any other builtin function pickles as
    it did before."""
    module = _sys.modules.get(getattr(function, "__module__", None) or "")
    if (module is not None and module.__name__.startswith(__name__ + ".")
            and getattr(module, function.__name__, None) is function):
        return function.__name__
    return _previous_reducer(function) if _previous_reducer else function.__reduce__()


_copyreg.pickle(_types.BuiltinFunctionType, _reduce_native_function)

__all__ = sorted(name for name in dir() if not name.startswith("_"))
