#!/usr/bin/env bash
# Compressed copies against gzip on 100 MB of mixed data (a release build of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
# gzip is the peer and checks our members; cmp compares what comes back.
./tools/deps.sh gzip diffutils
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
cmake --build build-bench --target compression_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build-bench/bench/compression_bench "$work"
