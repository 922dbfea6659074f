#!/usr/bin/env bash
# Installs what only the fuzz build needs (clang and libFuzzer's runtime), from Debian's archive.
# The tests and CI do not need these.
set -euo pipefail

packages=(clang libclang-rt-14-dev)
missing=()

for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
