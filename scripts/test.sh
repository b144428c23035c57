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

# The threads test under the thread sanitizer: hosts on several threads at once, each with its
# own trees, archives and extensions. Any race report fails it.
echo "== tsan: configure, build, threads test"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_platform
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  build/tsan/tests/test_platform --gtest_filter='ZELThreads.*'

# Every fuzz target (clang, libFuzzer, address and undefined-behaviour sanitizers): its seeds
# and past findings, then 20 s of fuzzing, all targets at once. Any finding fails it.
echo "== fuzz: configure, build, smoke runs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz/run.sh 20

# Every stage above stops the script on failure, so reaching here means all of them passed.
echo "stages: 4 passed, 0 failed"
