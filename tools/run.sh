#!/usr/bin/env bash
# Builds a Release build of Velmor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target Velmor_Standalone

app=build/release/Velmor_artefacts/Release/Standalone/Velmor

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Velmor is built ($app), but there is no display to show its window on."
    echo "Run this command again from a desktop session."
    exit 1
fi

exec "$app" "$@"
