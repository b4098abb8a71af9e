#!/usr/bin/env bash
# Two revisions of the engine side by side on a full save of small files: what a change
# costs. Both bare engines (tree_bench, Release) are built from the revisions' own trees
# and run in turn, alternating, so that a machine loaded by other work weighs on both
# alike; then, where valgrind is installed, callgrind counts the instructions of one save
# each, which load does not change, and strace the system calls.
#
#   bench/revisions.sh OLD [NEW]     NEW defaults to the work tree as it stands
#
# RUNS sets the alternations (default 15), FILES the tree's size (default 5000, in 200
# folders of two levels), BENCH_DIR where the tree is built (default /dev/shm, where no
# flush to a disk hides the program's own costs).
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/revisions.sh OLD [NEW]}
new=${2:-}
runs=${RUNS:-15}
files=${FILES:-5000}
./tools/deps.sh python3
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/revisions.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The bare engine of a revision (the work tree for none), built in build-bench/.
engine() {
  local rev=$1 tree
  if [ -z "$rev" ]; then
    tree=$PWD
    cmake -S "$tree" -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
    cmake --build build-bench --target tree_bench >/dev/null
    echo "$PWD/build-bench/bench/tree_bench"
    return
  fi
  tree=build-bench/revision-$(git rev-parse --short "$rev")
  if [ ! -x "$tree/build/bench/tree_bench" ]; then
    rm -rf "$tree" && mkdir -p "$tree"
    git archive "$rev" | tar -x -C "$tree"
    cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
    cmake --build "$tree/build" --target tree_bench >/dev/null
  fi
  echo "$PWD/$tree/build/bench/tree_bench"
}
a=$(engine "$old")
b=$(engine "$new")

python3 - "$work/src" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
for i in range(files):
    folder = os.path.join(root, "d%03d" % (i * 200 // files), *(["sub"] if i % 2 else []))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(0, 4096)))
PY
echo "tree: $files files; old $old, new ${new:-the work tree}"

# One full save into an empty destination, in milliseconds.
save() {
  rm -rf "$work/dst" && mkdir "$work/dst"
  local start end
  start=$(date +%s%N)
  "$1" save "$work/src/" "$work/dst/" >/dev/null 2>&1 || echo "  (exit status $? from $1)" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
: >"$work/times"
for _ in $(seq "$runs"); do
  echo "old $(save "$a")" >>"$work/times"
  echo "new $(save "$b")" >>"$work/times"
done
python3 - "$work/times" <<'PY'
import statistics, sys
t = {}
for line in open(sys.argv[1]):
    side, ms = line.split()
    t.setdefault(side, []).append(int(ms))
o, n = t["old"], t["new"]
print("full save, ms   old min %d median %d   new min %d median %d   ratio min %.3f median %.3f" %
      (min(o), statistics.median(o), min(n), statistics.median(n), min(n) / min(o),
       statistics.median(n) / statistics.median(o)))
PY

if command -v valgrind >/dev/null 2>&1; then
  count() {
    rm -rf "$work/dst" && mkdir "$work/dst"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$1" save "$work/src/" "$work/dst/" 2>&1 |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
  }
  io=$(count "$a") in=$(count "$b")
  awk -v o="$io" -v n="$in" 'BEGIN { printf "instructions    old %d   new %d   ratio %.3f\n", o, n, n / o }'
fi
if command -v strace >/dev/null 2>&1; then
  calls() {
    rm -rf "$work/dst" && mkdir "$work/dst"
    strace -f -c -o "$work/st" "$1" save "$work/src/" "$work/dst/" >/dev/null 2>&1
    awk '$NF == "total" { print (NF == 6 ? $(NF - 2) : $(NF - 1)) }' "$work/st"
  }
  so=$(calls "$a") sn=$(calls "$b")
  awk -v o="$so" -v n="$sn" 'BEGIN { printf "system calls    old %d   new %d   ratio %.3f\n", o, n, n / o }'
fi
