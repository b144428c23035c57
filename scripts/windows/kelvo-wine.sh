#!/usr/bin/env bash
# kelvo.exe of the cross build under Wine: by hand (scripts/windows/kelvo-wine.sh --version) and
# for the tool's tests that run on the Linux side (they need Linux programs that a Windows process
# cannot start under Wine). ZEL_WIN_BUILD names the cross build folder (build/windows of this
# checkout unless set), as in wine-run.sh.
here=$(dirname "$(realpath "$0")")
export ZEL_WIN_BUILD=${ZEL_WIN_BUILD:-$(realpath "$here/../..")/build/windows}
exe=$ZEL_WIN_BUILD/tools/kelvo/kelvo.exe
if [ ! -f "$exe" ]; then
  echo "kelvo-wine: $exe is not built; run: cmake --preset windows && cmake --build --preset windows" >&2
  exit 127
fi
exec "$here/wine-run.sh" "$exe" "$@"
