#!/usr/bin/env bash
# The Windows x64 stage of the test command: cross-builds both DLLs, kelvo.exe and every test
# program with MinGW-w64 (posix threads), warnings as errors, and runs them under Wine:
#   1. runs scripts/setup.sh (what the Linux build of step 3 needs), installs the cross toolchain
#      and Wine from Debian (as root or with sudo) and adds a deb-src entry for the
#      dependencies' source packages (each only when missing);
#   2. fetches and cross-builds the dependencies (build/windows-cache, kept between runs);
#   3. builds the windows preset and runs its whole ctest suite under Wine, the consumer of the
#      installed package included; the tool's tests run on the Linux side instead, against
#      kelvo.exe under Wine, as they judge its output with Linux programs (python3, unzip,
#      xmllint, file), which a Windows process cannot start under Wine;
#   4. checks that kelvo.exe writes and reads the sample archive as the Linux kelvo does.
# Runs alone on a fresh machine: it builds whatever of the Linux default preset it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
trap 'echo "windows: stage took $((SECONDS - started)) s"' EXIT
jobs=${ZEL_JOBS:-4}
cache=$PWD/build/windows-cache
export ZEL_WIN_BUILD=$PWD/build/windows
export ZEL_WIN_DEPS_PREFIX=$cache/deps
export WINEPREFIX=$cache/wineprefix

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else return 1
  fi
}
apt() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

# ---- 1. the project's own setup, the toolchain, Wine and the source entry
scripts/setup.sh
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
          libz-mingw-w64-dev wine wine64 cmake ninja-build googletest dpkg-dev
          clang lld llvm) # the C interface's MSVC-ABI program: clang, lld-link, llvm-dlltool
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
updated=no
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: installing ${missing[*]}"
  apt update -qq && updated=yes && apt install -y -qq "${missing[@]}" || {
    echo "windows: cannot install packages without root; run: sudo apt-get install ${missing[*]}" >&2
    exit 1
  }
fi

# The source entry copies the main archive's stanza of the system's own list (the security
# suite's is left out: its sources lag behind its binaries).
have_deb_src() {
  grep -qsE '^\s*(Types:.*\bdeb-src\b|deb-src\s)' /etc/apt/sources.list /etc/apt/sources.list.d/*
}
if ! have_deb_src; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    entry=$(awk 'BEGIN{RS=""} !/-security/ {print; exit}' /etc/apt/sources.list.d/debian.sources |
            sed 's/^Types:.*/Types: deb-src/')
    list=/etc/apt/sources.list.d/zel-deb-src.sources
  else
    entry=$(grep -E '^deb\s' /etc/apt/sources.list 2>/dev/null | grep -v -e '-security' |
            head -n 1 | sed 's/^deb\s/deb-src /' || true)
    list=/etc/apt/sources.list.d/zel-deb-src.list
  fi
  [ -n "$entry" ] || { echo "windows: no archive entry to make a deb-src entry from" >&2; exit 1; }
  echo "windows: adding a deb-src entry ($list)"
  printf '%s\n' "$entry" | as_root tee "$list" >/dev/null \
    || { echo "windows: cannot add the deb-src entry without root" >&2; exit 1; }
  updated=no
fi

# ---- 2. the dependencies' sources and their cross build, each once
sources=(pugixml libpng1.6 libdeflate)
mkdir -p "$cache/src"
for package in "${sources[@]}"; do
  if ! compgen -G "$cache/src/$package-[0-9]*/" >/dev/null; then
    if [ "$updated" = no ]; then
      apt update -qq && updated=yes
    fi
    echo "windows: fetching the source of $package"
    (cd "$cache/src" && apt-get source -qq "$package" >/dev/null)
  fi
done
scripts/windows/build-deps.sh "$cache/src" "$ZEL_WIN_DEPS_PREFIX"

# ---- 3. the cross build and its suite under Wine
echo "== windows: configure, build, test under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
status=0
# A test program that Wine fails to start ends at once with no output; such a test runs once
# more, and a test that fails twice fails the stage.
ctest --preset windows -j "$jobs" -LE linux-side --repeat until-pass:2 || status=1

# The same once-more rule holds here: each of these tests starts kelvo.exe under Wine many times.
echo "== windows: the tool's tests on the Linux side against kelvo.exe"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target test_tool kelvo
ZEL_KELVO_BINARY=$PWD/scripts/windows/kelvo-wine.sh \
  ctest --preset default -j "$jobs" -L '^tool$' --repeat until-pass:2 || status=1

# ---- 4. the same archive content from kelvo.exe as from kelvo
echo "== windows: sample, list, check and cat under Wine against Linux"
linux=build/default/tools/kelvo/kelvo
windows=scripts/windows/kelvo-wine.sh
work=$ZEL_WIN_BUILD/sample-check
rm -rf "$work" && mkdir -p "$work"
"$linux" sample "$work/linux.kelvo"
"$windows" sample "$work/windows.kelvo"
# What a tool reads from an archive: its entry list, its check report and each entry's bytes.
read_back() { # read_back TOOL ARCHIVE
  local tool=$1 archive=$2
  "$tool" list "$archive"
  "$tool" check "$archive"
  "$linux" list --json "$archive" | grep -o '"name": *"[^"]*"' | sed 's/.*: *"\(.*\)"/\1/' |
    while IFS= read -r entry; do
      printf '%s ' "$entry"
      "$tool" cat "$archive" "$entry" | sha256sum
    done
}
same=yes
for archive in linux windows; do
  for tool in linux windows; do
    read_back "${!tool}" "$work/$archive.kelvo" > "$work/$archive-by-$tool.txt"
  done
done
for other in linux-by-windows windows-by-linux windows-by-windows; do
  if ! diff -u "$work/linux-by-linux.txt" "$work/$other.txt"; then
    echo "windows: the $other read-back differs from Linux's" >&2
    same=no
  fi
done
if [ $same = yes ]; then
  echo "windows: the sample archive reads back the same on both platforms"
else
  status=1
fi
exit $status
