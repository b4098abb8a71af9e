#!/usr/bin/env bash
# Makes docs/main-window.png, the main window after a save of the demonstration, and
# docs/isolated-restore.png, the isolated-restore dialog on its set, drawn on the
# offscreen platform in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVA_TESTS=OFF >/dev/null
cmake --build build --target tarnova-demo tarnova-screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/tarnova-demo "$work/demo"
mkdir -p docs
out="$PWD/docs/main-window.png"
restore="$PWD/docs/isolated-restore.png"
# A home of its own, so that the picture does not show this user's settings.
(cd "$work/demo" && HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TARNOVA_REGISTRY_DIR="$work/registry" \
  "$OLDPWD/build/tarnova-screenshot" demo.tnv "$out" "$restore")
echo "$out" "$restore"
