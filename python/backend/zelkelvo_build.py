"""The build backend of the zelkelvo package (PEP 517): the project's own CMake build, for the
interpreter that runs it.

It needs nothing beyond the standard library, CMake and what the project's build needs (a C++
compiler, pybind11, the libraries' dependencies): nothing is downloaded, so that
`pip install --no-build-isolation .` and `python3 -m build --wheel --no-isolation` work offline.

A wheel holds the package folder as CMake installs it with ZEL_PYTHON_WHEEL: the module and both
shared libraries of the project, which find each other through RUNPATH $ORIGIN. It is built for
the running interpreter (sys.executable: a virtual environment's, a version manager's, the
system's) and tagged for it.

Settings (pip's --config-settings / build's -C, or the environment):
    build-dir   ZELKELVO_BUILD_DIR   the CMake build folder (build/python-TAG-HASH in the
                                     source, one per interpreter)
    build-type  ZELKELVO_BUILD_TYPE  the CMake build type (Release)
The number of compile jobs is CMake's: CMAKE_BUILD_PARALLEL_LEVEL, else one per processor.
"""

import base64
import hashlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

try:
    import tomllib
except ImportError:  # Python before 3.11
    tomllib = None

SOURCE = pathlib.Path(__file__).resolve().parents[2]
NAME = "zelkelvo"


def _version():
    """The project's one version, from the project() call of the top CMakeLists.txt."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project VERSION")
    return found.group(1)


def _project():
    """The [project] table of pyproject.toml (what tomllib can read of it)."""
    path = SOURCE / "pyproject.toml"
    if tomllib is None:
        return {}
    with path.open("rb") as stream:
        return tomllib.load(stream).get("project", {})


def _tag():
    """The wheel tag of the running interpreter: cp311-cp311-linux_x86_64 ..."""
    implementation = {"cpython": "cp", "pypy": "pp"}.get(sys.implementation.name,
                                                         sys.implementation.name)
    interpreter = f"{implementation}{sys.version_info.major}{sys.version_info.minor}"
    abi = sysconfig.get_config_var("SOABI") or ""
    found = re.match(r"cpython-(\d+)(\w*)", abi)
    abi = f"cp{found.group(1)}{found.group(2)}" if found else re.sub(r"[-.]", "_", abi) or "none"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{interpreter}-{abi}-{platform}"


def _setting(config_settings, key, variable, default):
    value = (config_settings or {}).get(key) or os.environ.get(variable)
    return value if value else default


def _run(command):
    print("zelkelvo_build:", " ".join(map(str, command)), flush=True)
    subprocess.run([str(part) for part in command], check=True, stdout=sys.stderr)


def _build_package(config_settings, staging):
    """Configures, builds and installs the package folder into staging; returns its path."""
    # One build folder per interpreter (a virtual environment shares its base's), so that
    # interpreters of one version from different places do not share a CMake cache.
    interpreter = hashlib.sha1(os.path.realpath(sys.executable).encode()).hexdigest()[:8]
    build = pathlib.Path(_setting(config_settings, "build-dir", "ZELKELVO_BUILD_DIR",
                                  SOURCE / "build" / f"python-{_tag()}-{interpreter}"))
    build_type = _setting(config_settings, "build-type", "ZELKELVO_BUILD_TYPE", "Release")
    configure = ["cmake", "-S", SOURCE, "-B", build, f"-DCMAKE_BUILD_TYPE={build_type}",
                 f"-DPython_EXECUTABLE={sys.executable}", "-DZEL_BUILD_PYTHON=ON",
                 "-DZEL_PYTHON_WHEEL=ON", "-DZEL_BUILD_TESTS=OFF", "-DZEL_BUILD_TOOLS=OFF",
                 "-DZEL_INSTALL=OFF", "-DBUILD_SHARED_LIBS=ON"]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure)
    compile_command = ["cmake", "--build", build, "--target", "zelkelvo_native"]
    if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
        compile_command += ["-j", str(os.cpu_count() or 1)]
    _run(compile_command)
    _run(["cmake", "--install", build, "--component", NAME, "--prefix", staging])
    package = pathlib.Path(staging) / NAME
    if not (package / "__init__.py").exists():
        raise RuntimeError(f"the build installed no {NAME} package (is pybind11 found?)")
    return package


def _metadata(version):
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {version}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {requirement}" for requirement in project.get("dependencies", [])]
    readme = SOURCE / "python" / "README.md"
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme.read_text(encoding="utf-8")


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    tag = _tag()
    dist_info = f"{NAME}-{version}.dist-info"
    wheel_name = f"{NAME}-{version}-{tag}.whl"
    with tempfile.TemporaryDirectory() as staging:
        package = _build_package(config_settings, staging)
        files = []
        for path in sorted(package.rglob("*")):
            if path.is_symlink():
                raise RuntimeError(f"{path}: a wheel keeps no symbolic links")
            if path.is_file() and "__pycache__" not in path.parts:
                files.append((path.relative_to(staging).as_posix(), path.read_bytes()))
        files += [
            (f"{dist_info}/METADATA", _metadata(version).encode()),
            (f"{dist_info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: zelkelvo_build\n"
                                    f"Root-Is-Purelib: false\nTag: {tag}\n").encode()),
            (f"{dist_info}/top_level.txt", f"{NAME}\n".encode()),
        ]
        record = [_record_line(name, data) for name, data in files]
        record.append(f"{dist_info}/RECORD,,")
        files.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
        target = pathlib.Path(wheel_directory) / wheel_name
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as wheel:
            for name, data in files:
                info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                # Shared objects keep their execute bit.
                info.external_attr = (0o755 if name.endswith((".so", ".dll", ".pyd"))
                                      or ".so." in name else 0o644) << 16
                wheel.writestr(info, data)
    return wheel_name


def _source_files():
    """The files of the source tree that the project tracks (git), else all but build output."""
    try:
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True,
                                capture_output=True).stdout
        return [name for name in listed.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        skipped = {".git", "build", "node_modules", "__pycache__"}
        return [path.relative_to(SOURCE).as_posix() for path in sorted(SOURCE.rglob("*"))
                if path.is_file() and not skipped & set(path.relative_to(SOURCE).parts)]


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    root = f"{NAME}-{version}"
    name = f"{root}.tar.gz"
    with tarfile.open(pathlib.Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for relative in _source_files():
            path = SOURCE / relative
            if path.is_file():
                tar.add(path, f"{root}/{relative}", recursive=False)
        info = tarfile.TarInfo(f"{root}/PKG-INFO")
        data = _metadata(version).encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return name
