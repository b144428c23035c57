"""The OSError that explains why the library could not open, create or complete a file.

Where the library gives a failure no error number, these checks ask the system again, so that
a script catches FileNotFoundError, PermissionError, IsADirectoryError ... with errno, strerror
and filename set, as Python's own file calls raise them.
"""

import errno
import os


def _raise(code, path):
    raise OSError(code, os.strerror(code), path)


def check_readable(path):
    """Raises what open(path, "rb") raises; returns when the file can be opened."""
    with open(path, "rb"):
        pass


def check_writable(path):
    """Raises the OSError that keeps a new file from being put at path; returns when none does.

    The file itself is not opened: it may hold an archive that must stay as it is.
    """
    if os.path.isdir(path):
        _raise(errno.EISDIR, path)
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.exists(folder):
        _raise(errno.ENOENT, path)
    if not os.path.isdir(folder):
        _raise(errno.ENOTDIR, path)
    if not os.access(folder, os.W_OK):
        _raise(errno.EACCES, path)
