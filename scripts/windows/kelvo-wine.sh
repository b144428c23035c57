#!/usr/bin/env bash
# kelvo.exe of the cross build under Wine, for the tool's tests that run on the Linux side
# (they need Linux programs that a Windows process cannot start under Wine).
here=$(dirname "$(realpath "$0")")
: "${ZEL_WIN_BUILD:?set ZEL_WIN_BUILD to the cross build folder}"
exec "$here/wine-run.sh" "$ZEL_WIN_BUILD/tools/kelvo/kelvo.exe" "$@"
