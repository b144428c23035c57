"""Prints "FOLDER;1" with the site-packages folder that the running interpreter searches below
PREFIX, relative to PREFIX; "FOLDER;0" with the usual folder below PREFIX when it searches none
there. CMake reads it as a list, to install the zelkelvo package where its interpreter finds it.

    python3 site_folder.py PREFIX
"""

import os
import sys
import sysconfig


def site_folder(prefix):
    prefix = os.path.realpath(prefix)
    for folder in [sysconfig.get_path("platlib")] + sys.path:
        real = os.path.realpath(folder) if folder else ""
        if (os.path.basename(real) in ("site-packages", "dist-packages")
                and real.startswith(prefix.rstrip(os.sep) + os.sep)):
            return os.path.relpath(real, prefix), True
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    usual = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(usual, prefix), False


if __name__ == "__main__":
    folder, searched = site_folder(sys.argv[1])
    print(f"{folder};{int(searched)}")
