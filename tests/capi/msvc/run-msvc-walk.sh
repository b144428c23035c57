#!/usr/bin/env bash
# The MSVC-ABI proof: builds the walk as a program of MSVC's ABI with clang
# (--target=x86_64-pc-windows-msvc, freestanding, no C runtime) and lld-link, against an import
# library that llvm-dlltool makes from the exports of our MinGW-built DLL, and runs it under Wine
# in WORK, where `kelvo sample` has written sample.kelvo. The program's exit status is the verdict.
#   run-msvc-walk.sh DLL WORK EMULATOR
set -euo pipefail
dll=$1 work=$2 emulator=$3
here=$(cd "$(dirname "$0")" && pwd)
include=$(cd "$here/../../../capi/include" && pwd)
out=$work/msvc
rm -rf "$out" && mkdir -p "$out"

# The import library: every name the DLL exports, as llvm-readobj lists them.
{
  echo "LIBRARY $(basename "$dll")"
  echo "EXPORTS"
  llvm-readobj --coff-exports "$dll" | sed -n 's/^ *Name: \(zk_[A-Za-z0-9_]*\)$/\1/p'
} > "$out/zelkelvo.def"
grep -q '^zk_archive_open$' "$out/zelkelvo.def" || { echo "no zk_ exports in $dll" >&2; exit 1; }
llvm-dlltool -m i386:x86-64 -d "$out/zelkelvo.def" -l "$out/zelkelvo.lib"
llvm-dlltool -m i386:x86-64 -d "$here/kernel32.def" -l "$out/kernel32.lib"

for unit in "$here/../zk_walk.c" "$here/zk_walk_msvc.c"; do
  clang --target=x86_64-pc-windows-msvc -ffreestanding -fno-builtin -fno-stack-protector \
    -std=c99 -pedantic -Wall -Wextra -Werror -O1 -I "$include" \
    -c "$unit" -o "$out/$(basename "$unit" .c).obj"
done
lld-link /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console /out:"$out/zk_walk_msvc.exe" \
  "$out/zk_walk.obj" "$out/zk_walk_msvc.obj" "$out/zelkelvo.lib" "$out/kernel32.lib"

# Linked for MSVC, not MinGW: no import of a C runtime, only the DLL and kernel32.
imports=$(llvm-readobj --coff-imports "$out/zk_walk_msvc.exe" | sed -n 's/^ *Name: \(.*\.dll\)$/\1/p' | sort -u | tr '\n' ' ')
echo "msvc: zk_walk_msvc.exe imports $imports"
expected=$(printf '%s\n' "$(basename "$dll")" kernel32.dll | sort -u | tr '\n' ' ')
[ "$imports" = "$expected" ] || { echo "msvc: expected the imports $expected" >&2; exit 1; }

cd "$work"
"$emulator" "$out/zk_walk_msvc.exe"
