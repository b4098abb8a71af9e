#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
#
#   ./test.sh [ctest arguments]          that, in build-test
#   ./test.sh --tsan [ctest arguments]   a ThreadSanitizer build, in build-tsan, of the
#                                        suites that need no widget, and runs them
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if [ "${1:-}" = "--tsan" ]; then
  shift
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNOVA_TSAN=ON -DTARNOVA_WERROR=$werror -DTARNOVA_TESTS=ON
  cmake --build build-tsan --target nowidget_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cd build-tsan
  exec ctest --output-on-failure -j "$(nproc)" -L nowidgets "$@"
fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNOVA_SANITIZE=ON -DTARNOVA_WERROR=$werror -DTARNOVA_TESTS=ON
cmake --build build-test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp"
cd build-test
ctest --output-on-failure -j "$(nproc)" "$@"
