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
./build-bench/bench/window_bench "$work"
