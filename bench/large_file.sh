#!/usr/bin/env bash
# A compressed copy of a file past 4 GiB, there and back: a sparse source of
# 4 GiB + 1 MiB whose last mebibyte is random, compressed with CompressFile, checked by
# gzip -t (ISIZE is the length modulo 2^32), restored with DecompressFile and compared.
# Needs about 4.5 GB of free disk (BENCH_DIR names where: a new folder in it, gone at
# the end; default build-bench); takes a minute or two.
set -euo pipefail
cd "$(dirname "$0")/.."
# gzip -t checks our member, cmp compares what comes back, truncate makes the source.
./tools/deps.sh gzip diffutils coreutils
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
cmake --build build-bench --target compression_bench >/dev/null
mkdir -p build-bench
work=$(mktemp -d "${BENCH_DIR:-$PWD/build-bench}/large.XXXXXX")
trap 'rm -rf "$work"' EXIT
truncate -s 4G "$work/large"
head -c 1048576 /dev/urandom >> "$work/large"
./build-bench/bench/compression_bench --large "$work"
