#!/usr/bin/env bash
# A whole-tree save, a save with nothing to do and a verify, each timed against its
# peer: rsync -a --fsync, rsync -a, diff -rq; then a compressed full save against a copy
# compressed file by file with gzip -9 -n. The tree holds nested folders of files,
# one folder of many small files and a few large files; SCALE shrinks it (SCALE=1:
# 20,000 nested files, 50,000 in one folder, three files of 100 MB).
#
#   bench/tree.sh            full size
#   SCALE=0.1 bench/tree.sh  a tenth of it, for a quick look
#
# BENCH_DIR names a folder to build the trees in, in a new folder of their own that
# goes at the end (default: build-bench); a fast file system shows our own costs best.
set -euo pipefail
cd "$(dirname "$0")/.."
scale=${SCALE:-1}
# The peers timed beside ours, and the tree's builder.
./tools/deps.sh rsync diffutils gzip python3
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
cmake --build build-bench --target tree_bench >/dev/null
driver=$PWD/build-bench/bench/tree_bench

mkdir -p build-bench
work=$(mktemp -d "${BENCH_DIR:-$PWD/build-bench}/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src ours=$work/ours peer=$work/peer
mkdir -p "$src" "$ours" "$peer"

python3 - "$src" "$scale" <<'PY'
import os, random, sys
root, scale = sys.argv[1], float(sys.argv[2])
rnd = random.Random(7)
def write(path, size):
    with open(path, "wb") as f:
        f.write(rnd.randbytes(size))
nested = int(20000 * scale)
for i in range(nested):
    folder = os.path.join(root, "tree", "d%02d" % (i // 1000), "s%02d" % (i // 100 % 10))
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "file%05d.dat" % i), rnd.randint(0, 16384))
flat = os.path.join(root, "flat")
os.makedirs(flat, exist_ok=True)
for i in range(int(50000 * scale)):
    write(os.path.join(flat, "small%05d.txt" % i), rnd.randint(0, 2048))
big = os.path.join(root, "big")
os.makedirs(big, exist_ok=True)
for i in range(3):
    with open(os.path.join(big, "large%d.bin" % i), "wb") as f:
        for _ in range(max(1, int(100 * scale))):
            f.write(os.urandom(1 << 20))
PY
sync
echo "tree: $(find "$src" -type f | wc -l) files, $(du -sh "$src" | cut -f1)"

# Seconds taken by a command; its output is dropped, a failure is reported.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "  (exit status $? from $1)" >&2
  end=$(date +%s.%N)
  sync
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

report() {
  awk -v w="$1" -v a="$2" -v b="$3" -v p="$4" -v g="$5" \
    'BEGIN { printf "%-16s ours %7.2f s   %-20s %7.2f s   ratio %5.2f (goal <= %s)\n", w, a, p, b, a / b, g }'
}

t1=$(timed "$driver" save "$src" "$ours")
t2=$(timed rsync -a --fsync "$src/" "$peer/")
report "full save" "$t1" "$t2" "rsync -a --fsync" 1.5
t1=$(timed "$driver" save "$src" "$ours")
t2=$(timed rsync -a "$src/" "$peer/")
report "no-change save" "$t1" "$t2" "rsync -a" 1.5
t1=$(timed "$driver" verify "$src" "$ours")
t2=$(timed diff -rq "$src" "$peer")
report "verify" "$t1" "$t2" "diff -rq" 1.3
mkdir -p "$work/ours-gz"
t1=$(timed "$driver" save-compressed "$src" "$work/ours-gz")
# The peer syncs too: our copies are on disk when the save ends.
t2=$(timed sh -c "cp -a '$src' '$work/peer-gz' && gzip -9 -n -r '$work/peer-gz' && sync")
report "compressed save" "$t1" "$t2" "cp; gzip -9 -n -r; sync" "-"
echo "  compressed sizes: ours $(du -sb "$work/ours-gz" | cut -f1) bytes, gzip $(du -sb "$work/peer-gz" | cut -f1) bytes"
