#!/usr/bin/env bash
# Installs every package Velmor needs to build, test and run, from Debian's archive with apt-get.
# Packages already installed are left alone; nothing is downloaded from anywhere else.
set -euo pipefail

packages=(
    cmake ninja-build pkg-config ccache g++ lld
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    librubberband-dev libmp3lame-dev libmpg123-dev libtag1-dev libcurl4-gnutls-dev
    rubberband-cli mediainfo libsox-fmt-mp3 lame
    libjack-jackd2-dev jackd2
    xvfb x11-utils imagemagick xdotool fonts-dejavu-core unzip sox openbox libxext-dev libxtst-dev zlib1g-dev
    fonts-roboto-unhinted fonts-lato fonts-jetbrains-mono fonts-material-design-icons-iconfont fonts-dseg
    python3-fonttools
    libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update
# jackd2 asks about real-time priority; the default answer is fine.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
