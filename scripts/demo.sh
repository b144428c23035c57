#!/usr/bin/env bash
# The main job: sets up, builds the kelvo tool (and only what it needs), and shows the whole road
# of a Kelvo document with it. What it makes stays in one folder, build/demo (or the folder
# ZEL_DEMO_DIR names): the sample archive, a damaged copy that the check finds faults in, the
# sample's texture as PNG, its product structure as a Graphviz graph and a stored copy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kelvo
kelvo=build/default/tools/kelvo/kelvo
out=${ZEL_DEMO_DIR:-build/demo}
rm -rf "$out"
mkdir -p "$out"

"$kelvo" --version
echo "== kelvo vocabulary (first lines)"
# head leaves before kelvo has written everything: kelvo then ends quietly with status 0, so
# the pipeline passes under pipefail.
"$kelvo" vocabulary | head -n 8
echo "== kelvo tree tests/data/core/sample.xml"
"$kelvo" tree tests/data/core/sample.xml
echo "== kelvo sample $out/sample.kelvo"
"$kelvo" sample "$out/sample.kelvo"
echo "== kelvo list $out/sample.kelvo"
"$kelvo" list "$out/sample.kelvo"
echo "== kelvo structure $out/sample.kelvo"
"$kelvo" structure "$out/sample.kelvo"
echo "== kelvo structure --dot $out/sample.kelvo > $out/structure.dot"
"$kelvo" structure --dot "$out/sample.kelvo" > "$out/structure.dot"
echo "== kelvo image $out/sample.kelvo Product.kelvo 100 -o $out/texture.png"
"$kelvo" image "$out/sample.kelvo" Product.kelvo 100 -o "$out/texture.png"
echo "== kelvo check $out/sample.kelvo"
"$kelvo" check "$out/sample.kelvo"
# A copy with three faults (a colour without its green component, an unknown light type, a
# representation cut in half), made with Python's zipfile by the tests' helper.
python3 tests/data/tool/kelvo_archive.py damage "$out/sample.kelvo" "$out/damaged.kelvo" \
  "$out/damaged-expected.json"
echo "== kelvo check $out/damaged.kelvo (finds 3 problems: exit status 1)"
status=0
"$kelvo" check "$out/damaged.kelvo" || status=$?
[ "$status" -eq 1 ] || { echo "demo: kelvo check gave $status, not 1" >&2; exit 1; }
echo "== kelvo repack $out/sample.kelvo $out/stored.kelvo --level 0"
"$kelvo" repack "$out/sample.kelvo" "$out/stored.kelvo" --level 0
"$kelvo" list "$out/stored.kelvo" | tail -n 1
echo "== in $out:"
ls "$out"
