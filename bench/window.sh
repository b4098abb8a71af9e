#!/usr/bin/env bash
# The main window under load: console pane growth and a save through the window
# against the bare engine (a release build of its own, offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
cmake --build build-bench --target window_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its settings and temporary files stay in the work folder, never the user's own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export TARNOVA_REGISTRY_DIR=$work/home/registry TEMP=$work/home/tmp TMPDIR=$work/home/tmp
export TARNOVA_SHUTDOWN_COMMAND=true
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TARNOVA_REGISTRY_DIR" "$TEMP"
./build-bench/bench/window_bench "$work"
