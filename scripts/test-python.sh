#!/usr/bin/env bash
# Builds the zelkelvo Python module and the kelvo tool, then runs the pytest suite of the
# bindings against them: in the release build, and in the asan build with the address and
# undefined-behaviour sanitizers preloaded into the interpreter.
#
#   scripts/test-python.sh [PRESET...]   presets: default, asan (both when none is given)
#
# Extra pytest arguments go in PYTEST_ARGS. Debian's interpreter is used (/usr/bin/python3, or
# PYTHON): it is the one whose numpy and pytest the packages python3-numpy and python3-pytest
# install.
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-/usr/bin/python3}
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(default asan)
fi
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then
  jobs=4
fi

for preset in "${presets[@]}"; do
  echo "== python ($preset): configure, build, pytest"
  cmake --preset "$preset" -DPython_EXECUTABLE="$python" -DZEL_BUILD_PYTHON=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target zelkelvo_native kelvo
  build=build/$preset
  if [ ! -e "$build/python/zelkelvo/__init__.py" ]; then
    echo "test-python: the module was not built (is pybind11-dev installed?)" >&2
    exit 1
  fi
  environment=(ZELKELVO_BUILD="$PWD/$build" PYTHONPATH="$PWD/$build/python"
               PYTHONDONTWRITEBYTECODE=1)
  if [ "$preset" = asan ]; then
    # The interpreter is not built with the sanitizers, so their runtime is preloaded, with the
    # C++ runtime beside it: the interpreter does not link it, and the runtime's exception
    # interceptors must find it at start. The interpreter keeps memory until exit by design,
    # which the leak checker would report.
    environment+=(LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)"
                  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
                  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}")
  fi
  # shellcheck disable=SC2086
  env "${environment[@]}" "$python" -m pytest -q -p no:cacheprovider -rs ${PYTEST_ARGS:-} \
    python/tests
done
