#!/usr/bin/env bash
# Installs what is missing, builds Tarnova and starts it. Arguments are passed on to
# the program.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVA_TESTS=OFF >/dev/null
cmake --build build
exec ./build/tarnova "$@"
