#!/usr/bin/env bash
# Sets up, builds and runs every test, one stage after another; each stage runs whatever the
# others gave, and the summary names each stage's result. Exits 1 when any stage failed.
#   default  the unit and end-to-end suites in a release build, the consumer tests and the fuzz
#            corpora included, then the API reference (the docs target: any warning fails it)
#   demo     the main command (scripts/demo.sh), as a new user runs it
#   asan     the same suites under the address/undefined/leak sanitizers
#   python   the zelkelvo module's pytest suite, release and asan (scripts/test-python.sh)
#   tsan     the threads test under the thread sanitizer
#   fuzz     a short run of each fuzz target
#   viewer   the glTF export under Khronos' validator and the viewer page in headless Chromium
#            (scripts/test-viewer.sh)
#   windows  the Windows x64 cross build and its suites under Wine (scripts/test-windows.sh)
# ZEL_STAGES="default windows" runs the named stages only.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
jobs=${ZEL_JOBS:-4}
export ZEL_JOBS=$jobs

stage_default() { suite default && cmake --build --preset default --target docs; }
stage_asan() { suite asan; }
suite() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" &&
    ctest --preset "$1" -j "$jobs"
}

# The demo's output is long: kept in a log, shown when it fails.
stage_demo() {
  local log=build/demo.log
  mkdir -p build
  if scripts/demo.sh > "$log" 2>&1; then
    echo "demo: ran to its end ($(wc -l < "$log") lines, in $log)"
  else
    local code=$?
    tail -40 "$log"
    echo "demo: exited $code (whole output in $log)"
    return 1
  fi
}

# Hosts on several threads at once, each with its own trees, archives and extensions. Any race
# report fails it.
stage_tsan() {
  cmake --preset tsan >/dev/null &&
    cmake --build --preset tsan -j "$jobs" --target test_integration test_platform test_capi &&
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
      build/tsan/tests/capi/test_capi --gtest_filter='CInterfaceThreads.*' &&
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
      build/tsan/tests/test_integration --gtest_filter='ZELThreads.*' &&
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
      build/tsan/tests/test_platform --gtest_filter='ZELLightXmlThreadArena.*'
}

# Every fuzz target (clang, libFuzzer, address and undefined-behaviour sanitizers): its seeds
# and past findings, then 20 s of fuzzing, all targets at once. Any finding fails it.
stage_fuzz() {
  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs" && fuzz/run.sh 20
}

stage_python() { scripts/test-python.sh default asan; }
stage_viewer() { scripts/test-viewer.sh; }
stage_windows() { scripts/test-windows.sh; }

stages=(${ZEL_STAGES:-default demo asan python tsan fuzz viewer windows})
results=()
failed=0
for stage in "${stages[@]}"; do
  declare -F "stage_$stage" >/dev/null || { echo "test: unknown stage $stage" >&2; exit 2; }
  echo "== stage $stage"
  started=$SECONDS
  if "stage_$stage"; then
    results+=("$stage: passed ($((SECONDS - started)) s)")
  else
    results+=("$stage: FAILED ($((SECONDS - started)) s)")
    failed=$((failed + 1))
  fi
done

echo "== summary"
printf '  %s\n' "${results[@]}"
echo "stages: $((${#stages[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
