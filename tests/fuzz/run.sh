#!/usr/bin/env bash
# Builds the gzip reader's libFuzzer target with clang and runs it for a while (60 s
# unless told otherwise), from seeds made by the system's gzip.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNOVA_SANITIZE=ON -DTARNOVA_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_gzip_reader
corpus=build-fuzz/fuzz-corpus
mkdir -p "$corpus"
printf '' | gzip -9 -n > "$corpus/empty.gz"
printf 'x' | gzip -9 -n > "$corpus/one.gz"
head -c 70000 /dev/urandom | gzip -9 -n > "$corpus/random.gz"
seq 1 20000 | gzip -9 -n > "$corpus/text.gz"
export ASAN_OPTIONS=detect_leaks=0
./build-fuzz/tests/fuzz_gzip_reader -max_total_time="$seconds" -timeout=10 "$corpus" 2>&1 | grep -v ': fin de fichier\|invalid compressed' | tail -20
