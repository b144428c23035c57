#!/usr/bin/env bash
# Runs fuzz targets of the fuzz preset's build in parallel, each for SECONDS, and prints one line
# per target: executions, speed, corpus, and whether it found anything. The seeds in
# fuzz/corpus/<target> are read, never written; what runs learn goes to
# build/fuzz/run/<target>/corpus; each run's log and findings (crash-*, oom-*, timeout-*,
# leak-*, slow-unit-*) go to a folder of its own, build/fuzz/run/<target>/<date-time>/.
#
#   fuzz/run.sh SECONDS [TARGET...]        (all targets when none is named)
#   FUZZ_KEEP_GOING=1 fuzz/run.sh 3600     (long runs: record findings and go on fuzzing)
#
# Exits with 1 when any target found something, so that a smoke run fails the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
build=${FUZZ_BUILD:-build/fuzz}

# The targets and the largest input each is given, from fuzz/targets.txt.
declare -A max_len=()
while read -r target length; do
  max_len[$target]=$length
done < <(grep -v -e '^#' -e '^\s*$' fuzz/targets.txt)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${!max_len[@]}")
fi

options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1)
if [ -n "${FUZZ_KEEP_GOING:-}" ]; then
  options+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
fi

stamp=$(date +%Y%m%d-%H%M%S)
for target in "${targets[@]}"; do
  [ -n "${max_len[$target]:-}" ] || { echo "fuzz: unknown target $target" >&2; exit 2; }
  out=$build/run/$target/$stamp
  mkdir -p "$out" "$build/run/$target/corpus"
  "$build/fuzz/$target" "${options[@]}" -max_len="${max_len[$target]}" \
    -artifact_prefix="$out/" "$build/run/$target/corpus" "fuzz/corpus/$target" \
    > "$out/log" 2>&1 &
done
wait || true

status=0
for target in "${targets[@]}"; do
  out=$build/run/$target/$stamp
  executions=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$out/log" | tail -1)
  speed=$({ grep -o 'exec/s:\? [0-9]*' "$out/log" || true; } | tail -1 | awk '{print $2}')
  corpus=$(find "$build/run/$target/corpus" -type f | wc -l)
  findings=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'oom-*' -o \
             -name 'timeout-*' -o -name 'leak-*' -o -name 'slow-unit-*' \) | wc -l)
  if [ "$findings" -ne 0 ] || grep -q -e 'ERROR: libFuzzer' -e 'ERROR: AddressSanitizer' \
       -e 'runtime error:' -e 'property violated' "$out/log"; then
    result="FOUND ($findings inputs, see $out)"
    status=1
  else
    result=clean
  fi
  printf 'fuzz: %-40s %10s runs %8s/s corpus %6s  %s\n' "$target" "${executions:-?}" "${speed:-?}" \
    "$corpus" "$result"
done
exit $status
