#!/usr/bin/env bash
# Installs what is missing, builds Tarnova and starts it. Arguments are passed on to
# the program. With none, it opens a demonstration made in demo/: a small source tree
# and a configuration whose set saves it into demo/destination. Without a display the
# demonstration's save runs unattended and its text log is printed.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVA_TESTS=OFF >/dev/null
cmake --build build
if [ $# -gt 0 ]; then
  exec ./build/tarnova "$@"
fi
./build/tarnova-demo "$PWD/demo"
cd demo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  status=0
  ../build/tarnova demo.tnv StartStop nomessage || status=$?
  log=$(ls -t journaux/tnv*.txt 2>/dev/null | head -n 1)
  [ -n "$log" ] && cat "$log"
  exit "$status"
fi
exec ../build/tarnova demo.tnv
