#!/usr/bin/env bash
# The main job: sets up, builds, and shows the whole road of a Kelvo document with the kelvo
# tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
kelvo=build/default/tools/kelvo/kelvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$kelvo" --version
echo "== kelvo vocabulary (first lines)"
# head leaves before kelvo has written everything: kelvo then ends quietly with status 0, so
# the pipeline passes under pipefail.
"$kelvo" vocabulary | head -n 8
echo "== kelvo tree tests/data/core/sample.xml"
"$kelvo" tree tests/data/core/sample.xml
echo "== kelvo sample $work/sample.kelvo"
"$kelvo" sample "$work/sample.kelvo"
echo "== kelvo list $work/sample.kelvo"
"$kelvo" list "$work/sample.kelvo"
echo "== kelvo structure $work/sample.kelvo"
"$kelvo" structure "$work/sample.kelvo"
echo "== kelvo check $work/sample.kelvo"
"$kelvo" check "$work/sample.kelvo"
echo "== kelvo repack $work/sample.kelvo $work/stored.kelvo --level 0"
"$kelvo" repack "$work/sample.kelvo" "$work/stored.kelvo" --level 0
"$kelvo" list "$work/stored.kelvo" | tail -n 1
