#!/usr/bin/env bash
# The glTF export and the viewer page checked with real tools:
#   1. installs Chromium (Debian's package alone: Debian's npm conflicts with the machine's
#      Node.js) and the viewer's npm packages (npm ci in viewer/, from package-lock.json);
#   2. builds kelvo with its viewer page (the default preset);
#   3. exports samples at several scales (.glb, and .gltf with its .bin), an archive with a
#      texture and one with a missing representation, and validates every export with Khronos'
#      glTF-Validator: no error and no warning;
#   4. writes the viewer page of the sample and runs the browser test on it and on the sample's
#      .glb: headless Chromium (SwiftShader WebGL) driven by puppeteer-core.
# Everything it writes is in build/default/viewer-test/, the screenshots viewer-sample.png and
# viewer-export.png among it.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "test-viewer: run as root (or install: $*)" >&2; return 1; fi
}
if ! command -v chromium >/dev/null; then
  for attempt in 1 2 3 4 5 6; do
    # Another apt may hold the lock, or the package lists may be old: update, wait, try again.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium \
      && break
    [ "$attempt" -eq 6 ] && exit 1
    as_root apt-get update || true
    sleep 10
  done
fi
command -v node >/dev/null || { echo "test-viewer: Node.js is needed (the nodejs package)" >&2; exit 1; }
(cd viewer && npm ci --no-audit --no-fund --loglevel=error)

jobs=${ZEL_JOBS:-4}
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target kelvo
kelvo=build/default/tools/kelvo/kelvo
out=build/default/viewer-test
rm -rf "$out"
mkdir -p "$out"

exports=()
for scale in 1 10 100; do
  "$kelvo" sample "$out/sample-$scale.kelvo" --scale "$scale"
  "$kelvo" export "$out/sample-$scale.kelvo" "$out/sample-$scale.glb" 2>"$out/sample-$scale.log"
  exports+=("$out/sample-$scale.glb")
done
# The JSON form with its buffer beside it; the sample holds the texture material and its image.
"$kelvo" export "$out/sample-1.kelvo" "$out/sample-1.gltf" 2>/dev/null
exports+=("$out/sample-1.gltf")

# A representation missing from the archive: reported, left out, exit status 1.
python3 - "$out/sample-1.kelvo" "$out/missing.kelvo" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as source, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as target:
    for info in source.infolist():
        if info.filename != "Part_2.3DRep":
            target.writestr(info, source.read(info))
PY
status=0
"$kelvo" export "$out/missing.kelvo" "$out/missing.glb" 2>"$out/missing.log" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "Part_2.3DRep.*skipped" "$out/missing.log"; then
  echo "test-viewer: the missing representation was not reported with exit status 1 (got $status):" >&2
  cat "$out/missing.log" >&2
  exit 1
fi
exports+=("$out/missing.glb")

echo "== glTF-Validator"
node viewer/test/validate.mjs "${exports[@]}"

echo "== browser test"
"$kelvo" view "$out/sample-1.kelvo" -o "$out/sample-1.html" 2>/dev/null
node viewer/test/viewer.test.mjs "$out/sample-1.html" "$out/sample-1.glb" "$out"
echo "test-viewer: screenshots in $out/viewer-sample.png and $out/viewer-export.png"
