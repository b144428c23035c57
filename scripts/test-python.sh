#!/usr/bin/env bash
# Tests the zelkelvo Python package as its users get it, and the module under the sanitizers.
#
#   scripts/test-python.sh [STEP...]   steps: default, asan (both when none is given)
#
# default: a fresh clone of this repository (its HEAD commit) is installed with pip into a new
#   virtual environment (with the system's site packages, for numpy, pytest, mypy and Dask), offline
#   and without build isolation, and the pytest suite runs against that installation, without
#   PYTHONPATH or LD_LIBRARY_PATH (the Dask example's test among them, on a local cluster of two
#   worker processes); mypy's stubtest checks the stubs against it; cmake --install puts the
#   package where a third environment's interpreter finds it; a wheel is built from the clone,
#   the clone and its build folders are removed, and the wheel is installed into a second
#   virtual environment and used there.
# asan: the suite against the asan build's module (PYTHONPATH=build/asan/python), with the
#   address and undefined-behaviour sanitizers preloaded into the interpreter.
#
# Extra pytest arguments go in PYTEST_ARGS. The interpreter is Debian's (/usr/bin/python3, or
# PYTHON): its numpy, pytest, mypy and Dask are the packages python3-numpy, python3-pytest,
# python3-mypy and python3-distributed.
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-/usr/bin/python3}
steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then
  steps=(default asan)
fi
jobs=${ZEL_JOBS:-$(nproc)}
if [ "$jobs" -gt 4 ]; then
  jobs=4
fi
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs PYTHONDONTWRITEBYTECODE=1 PIP_DISABLE_PIP_VERSION_CHECK=1
unset PYTHONPATH LD_LIBRARY_PATH
# shellcheck disable=SC2206
pytest_args=(-q -p no:cacheprovider -rs ${PYTEST_ARGS:-})

# The kelvo tool of a preset, which the tests run beside the module.
build_tool() {
  cmake --preset "$1" -DPython_EXECUTABLE="$python" -DZEL_BUILD_PYTHON=ON >/dev/null
  cmake --build --preset "$1" -j "$jobs" --target kelvo "${@:2}"
}

step_default() {
  # What the step runs besides pytest: a missing one fails here rather than as a skipped test.
  "$python" -c 'import build, dask.distributed, mypy.stubtest, venv' || {
    echo "test-python: needs python3-build, python3-distributed, python3-mypy, python3-venv" >&2
    exit 1
  }
  local work=$PWD/build/python-package
  rm -rf "$work"
  mkdir -p "$work"
  build_tool default
  local kelvo=$PWD/build/default/tools/kelvo/kelvo

  echo "== python: pip install of a fresh clone into a new virtual environment"
  git clone -q "$PWD" "$work/clone"
  "$python" -m venv --system-site-packages "$work/venv"
  local venv=$work/venv/bin/python
  "$venv" -m pip install -q --no-build-isolation --no-index "$work/clone"
  (cd "$work" && "$venv" -c '
import sys, zelkelvo
assert zelkelvo.__file__.startswith(sys.prefix), zelkelvo.__file__
print("zelkelvo", zelkelvo.__version__, "from", zelkelvo.__file__)')

  echo "== python: pytest against the installed package"
  (cd "$work" && ZELKELVO_KELVO=$kelvo "$venv" -m pytest "${pytest_args[@]}" clone/python/tests)

  echo "== python: stubtest"
  (cd "$work" && "$venv" -m mypy.stubtest zelkelvo \
    --allowlist clone/python/stubtest-allowlist.txt)

  echo "== python: cmake --install into the prefix of a virtual environment"
  "$python" -m venv --system-site-packages "$work/install-venv"
  cmake -S "$work/clone" -B "$work/install-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPython_EXECUTABLE="$work/install-venv/bin/python" -DCMAKE_INSTALL_PREFIX="$work/install-venv" \
    -DZEL_BUILD_PYTHON=ON -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$work/install-build" >/dev/null
  cmake --install "$work/install-build" >/dev/null
  (cd "$work" && install-venv/bin/python -c '
import sys, zelkelvo
assert zelkelvo.__file__.startswith(sys.prefix), zelkelvo.__file__
assert zelkelvo.parse("<A/>").name == "A"
print("cmake --install:", zelkelvo.__file__)')

  echo "== python: a wheel, installed into another virtual environment without the sources"
  (cd "$work/clone" && "$venv" -m build --wheel --no-isolation --outdir "$work/dist" . \
    >"$work/wheel.log" 2>&1) || { tail -40 "$work/wheel.log"; exit 1; }
  rm -rf "$work/clone"
  "$python" -m venv --system-site-packages "$work/wheel-venv"
  "$work/wheel-venv/bin/python" -m pip install -q --no-index "$work"/dist/zelkelvo-*.whl
  local library
  for library in "$work"/wheel-venv/lib/python3*/site-packages/zelkelvo/*.so*; do
    readelf -d "$library" | grep -q 'RUNPATH.*\[\$ORIGIN\]' ||
      { echo "test-python: $library has no RUNPATH \$ORIGIN" >&2; exit 1; }
  done
  "$kelvo" sample "$work/sample.kelvo" >/dev/null
  (cd "$work" && "$work/wheel-venv/bin/python" -c '
import pathlib, sys, zelkelvo
assert zelkelvo.__file__.startswith(sys.prefix), zelkelvo.__file__
package = pathlib.Path(zelkelvo.__file__).parent
assert sorted(path.name for path in package.glob("lib*.so*")) == [
    "libZELKelvoLightBaseServices.so.1", "libZELPlatform.so.1"], list(package.iterdir())
report = zelkelvo.check("sample.kelvo")
assert report["failed"] == 0 and report["documents"] > 1, report
with zelkelvo.open("sample.kelvo") as archive:
    image = zelkelvo.read(archive.document("Product.kelvo").find("ImageSet")[0])
zelkelvo.save_png(image, "texture.png")
print("wheel:", zelkelvo.__version__, report["documents"], "documents checked, from", package)')
}

step_asan() {
  echo "== python (asan): the suite against the asan build's module"
  build_tool asan zelkelvo_native
  local build=build/asan
  if [ ! -e "$build/python/zelkelvo/__init__.py" ]; then
    echo "test-python: the module was not built (is pybind11-dev installed?)" >&2
    exit 1
  fi
  # The interpreter is not built with the sanitizers, so their runtime is preloaded, with the
  # C++ runtime beside it: the interpreter does not link it, and the runtime's exception
  # interceptors must find it at start. The interpreter keeps memory until exit by design,
  # which the leak checker would report.
  env ZELKELVO_BUILD="$PWD/$build" PYTHONPATH="$PWD/$build/python" \
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
    "$python" -m pytest "${pytest_args[@]}" python/tests
}

for step in "${steps[@]}"; do
  declare -F "step_$step" >/dev/null || { echo "test-python: unknown step $step" >&2; exit 2; }
  "step_$step"
done
