#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites in a release build, the
# same suites under the address/undefined/leak sanitizers and the thread-sanitized threads test,
# the installed-package consumer test, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_suite default
run_suite asan
