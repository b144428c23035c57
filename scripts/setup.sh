#!/usr/bin/env bash
# Installs what the project needs on Debian or Ubuntu: with apt-get when run as root or with
# sudo, otherwise it prints the command to run. Also makes the comma-decimal locale that the
# locale tests use. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config git
          libpugixml-dev libminizip-dev zlib1g-dev libdeflate-dev libpng-dev
          libgtest-dev libbenchmark-dev
          clang libclang-rt-dev
          python3 python3-dev pybind11-dev python3-numpy python3-pytest python3-venv
          python3-setuptools python3-wheel python3-build python3-mypy python3-distributed
          mono-mcs mono-runtime lld llvm
          unzip 7zip libarchive-tools libxml2-utils file locales doxygen)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else return 1
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
     || ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    echo "setup: cannot install packages without root; run:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# The locale tests prove that numbers ignore a comma-decimal locale; they need one to exist.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 \
    || echo "setup: could not make the de_DE.UTF-8 locale; the locale test will fail" >&2
fi

# `kelvo view` bundles three.js into its page at build time, from viewer/node_modules (npm ci from
# the committed package-lock.json). Without Node.js the tool is built without the page.
viewer="$(dirname "$0")/../viewer"
if command -v npm >/dev/null 2>&1 &&
   { [ ! -d "$viewer/node_modules" ] || [ "$viewer/package-lock.json" -nt "$viewer/node_modules" ]; }; then
  (cd "$viewer" && npm ci --no-audit --no-fund --loglevel=error) \
    || echo "setup: npm ci in viewer/ failed; kelvo view will be built without its page" >&2
fi
