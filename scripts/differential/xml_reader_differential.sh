#!/usr/bin/env bash
# Compares the tree reader of this work tree with that of another revision (default: main):
# both libraries are built (the other one from its own sources, exported into the work folder),
# ZELLightXmlReaderDigest is built against each and reads the same documents and the same
# mutations of them, and the two outputs must be equal line for line: same result, status, line
# and column of a refusal, same tree.
#
#   scripts/differential/xml_reader_differential.sh [REVISION]
#
# The documents: the fuzz corpora, the tests' data, the documents of `kelvo sample --scale 100`
# (when build/default/tools/kelvo/kelvo exists), the XML, SVG, XSD, XSL, UI and Glade files
# under /usr/share, the two generated shapes of the benchmark, and the reader fuzz target's
# seeds and what its runs learned (build/fuzz/run), without the bytes that choose its chunks.
# Environment: MUTATIONS per document of at most 64 KiB (default 1000), SEED (1), JOBS (6),
# WORK (build/differential).
set -euo pipefail
cd "$(dirname "$0")/../.."
revision=${1:-main}
work=${WORK:-build/differential}
mutations=${MUTATIONS:-1000}
seed=${SEED:-1}
jobs=${JOBS:-6}
mkdir -p "$work"
work=$(cd "$work" && pwd)

rm -rf "$work/old/src"
mkdir -p "$work/old/src"
git archive "$revision" | tar -x -C "$work/old/src"

build_side() { # side, source folder
  cmake -S "$2" -B "$work/$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_PYTHON=OFF \
    >/dev/null
  cmake --build "$work/$1/build" --target ZELPlatform -j "$jobs" >/dev/null
  c++ -std=c++17 -O2 scripts/differential/ZELLightXmlReaderDigest.cpp -I bench \
    -I "$2/platform/include" -I "$work/$1/build/platform/include" \
    -L "$work/$1/build/platform" -lZELPlatform -Wl,-rpath,"$work/$1/build/platform" \
    -o "$work/$1/digest"
}
build_side old "$work/old/src"
build_side new "$PWD"

list="$work/documents.txt"
samples="$work/samples"
rm -rf "$samples"
mkdir -p "$samples"
kelvo=build/default/tools/kelvo/kelvo
if [ -x "$kelvo" ]; then
  "$kelvo" sample "$samples/sample.kelvo" --scale 100 >/dev/null
  python3 - "$samples" <<'EOF'
import sys, zipfile
folder = sys.argv[1]
with zipfile.ZipFile(folder + "/sample.kelvo") as archive:
    for name in ("Product.kelvo", "Part_1.3DRep"):
        with open(folder + "/" + name, "wb") as out:
            out.write(archive.read(name))
EOF
  rm "$samples/sample.kelvo"
fi
python3 - "$samples" <<'EOF'
import glob, sys
folder = sys.argv[1]
inputs = glob.glob("fuzz/corpus/ZELLightXmlReader_fuzz/*")
inputs += glob.glob("build/fuzz/run/ZELLightXmlReader_fuzz/corpus/*")
for number, name in enumerate(sorted(inputs)):
    data = open(name, "rb").read()
    if data:
        with open("%s/fuzz-%05d" % (folder, number), "wb") as out:
            out.write(data[1 + data[0] % 8:])
EOF
{
  find fuzz/corpus tests -path '*/data/*' -o -path 'fuzz/corpus/*' | sort
  find "$samples" -type f | sort
  find /usr/share -type f \( -name '*.xml' -o -name '*.svg' -o -name '*.xsd' -o -name '*.xsl' \
    -o -name '*.ui' -o -name '*.glade' \) 2>/dev/null | sort
} | while read -r file; do [ -f "$file" ] && echo "$file"; done > "$list"

for side in old new; do
  for ((shard = 0; shard < jobs; shard++)); do
    "$work/$side/digest" --mutations "$mutations" --seed "$seed" --shard "$shard/$jobs" "$list" \
      > "$work/$side/out.$shard" &
  done
  wait
  for ((shard = 0; shard < jobs; shard++)); do cat "$work/$side/out.$shard"; done \
    > "$work/$side/out.txt"
done

documents=$(wc -l < "$list")
reads=$(wc -l < "$work/new/out.txt")
accepted=$(awk '$2 == 0' "$work/new/out.txt" | wc -l)
echo "documents: $documents (+2 generated), reads: $reads, accepted: $accepted," \
  "refused: $((reads - accepted))"
if cmp -s "$work/old/out.txt" "$work/new/out.txt"; then
  echo "same: every read gives the same result, place and tree"
else
  differing=$(diff "$work/old/out.txt" "$work/new/out.txt" | grep -c '^>' || true)
  echo "DIFFERENT: $differing reads (first ones below; digest --dump D:K $list shows one)"
  diff "$work/old/out.txt" "$work/new/out.txt" | head -20
  exit 1
fi
