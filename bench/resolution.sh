#!/usr/bin/env bash
# What resolving every path below a side's top folder through folder handles costs: a
# full save of a tree of small files by this tree's program beside the same save by an
# earlier one (BASE, by default the commit before the handles came), in one run. Each
# save is timed five times, the two programs taking turns, and the best of each is
# compared; with CALLGRIND=1 the instructions of one save of each are counted too
# (valgrind), which a machine loaded by other work does not blur, but which leaves out
# the kernel's own share of the system calls.
#
#   bench/resolution.sh                 3,000 files
#   FILES=20000 bench/resolution.sh
#   BASE=<commit> CALLGRIND=1 bench/resolution.sh
set -euo pipefail
cd "$(dirname "$0")/.."
files=${FILES:-3000}
base=${BASE:-$(git log --diff-filter=A --format=%H -- platform/win32/Beneath.cpp | tail -1)^}
./tools/deps.sh python3
[ "${CALLGRIND:-0}" = 1 ] && ./tools/deps.sh valgrind

build() {  # SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
  cmake --build "$2" --target tree_bench >/dev/null
}
mkdir -p build-bench
work=$(mktemp -d "${BENCH_DIR:-$PWD/build-bench}/resolution.XXXXXX")
trap 'git worktree remove --force "$work/base-src" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git worktree add --detach "$work/base-src" "$base" >/dev/null 2>&1
build . build-bench
build "$work/base-src" "$work/base-build"
new=$PWD/build-bench/bench/tree_bench
old=$work/base-build/bench/tree_bench

python3 - "$work/src" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
for i in range(count):
    folder = os.path.join(root, "d%02d" % (i // 500), "s%02d" % (i // 50 % 10))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(0, 2048)))
PY
echo "tree: $files small files in $(find "$work/src" -type d | wc -l) folders; base $(git rev-parse --short "$base")"

seconds() {  # PROGRAM DESTINATION
  rm -rf "$2"
  mkdir -p "$2"
  sync
  local start end
  start=$(date +%s.%N)
  "$1" save "$work/src" "$2" >/dev/null 2>&1 || echo "  (exit status $? from $1)" >&2
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}
best_old=999999 best_new=999999
for _ in 1 2 3 4 5; do
  t=$(seconds "$old" "$work/old-dst")
  best_old=$(awk -v a="$best_old" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  t=$(seconds "$new" "$work/new-dst")
  best_new=$(awk -v a="$best_new" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
done
diff -rq "$work/old-dst" "$work/new-dst" >/dev/null || echo "  the two saves differ" >&2
awk -v a="$best_new" -v b="$best_old" \
  'BEGIN { printf "full save        handles %7.3f s   before %7.3f s   ratio %5.3f (goal <= 1.05)\n", a, b, a / b }'

if [ "${CALLGRIND:-0}" = 1 ]; then
  instructions() {  # PROGRAM DESTINATION
    rm -rf "$2"
    mkdir -p "$2"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" save "$work/src" "$2" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  i_old=$(instructions "$old" "$work/old-dst")
  i_new=$(instructions "$new" "$work/new-dst")
  awk -v a="$i_new" -v b="$i_old" \
    'BEGIN { printf "instructions     handles %12d   before %12d   ratio %5.3f\n", a, b, a / b }'
fi
