#!/usr/bin/env bash
# The whole program, run unattended as a user runs it (tarnova CONFIG StartStop
# nomessage, both logs on), against its peers and against the bare engine, on trees of
# 1 to 8 KB files in folders of 50:
#   full save        against rsync -a --fsync, and against tree_bench save (bare engine)
#   no-change save   against rsync -a
#   verify           against diff -rq
#   compressed verify of a compressed set against a decompress-and-compare of each
#                    stored copy (zcat | cmp per file)
#   peak memory      of the full save against the no-change save of the same tree
#   one processor    the full save pinned to one processor against pinned to two
#                    (where this user may run on two)
# Program times are net of the designed end of an automatic run (the pause after the
# launch and the end timer): each run is timed from the first line of its text log to
# its end line; an empty set's whole automatic run is shown beside (in seconds). Each size runs
# cold (page cache dropped before each timed command, when this user may) and warm;
# each pair is timed in alternating order; the table gives the min and median ratios.
# The full save also runs under a real X server (Xvfb) when xvfb-run is there.
#
#   bench/compare.sh                          1k, 10k and 100k files, 3 passes each
#   SIZES="1000 10000" RUNS=5 bench/compare.sh
#
# BENCH_DIR names a folder to build the trees in, in a new folder of their own that
# goes at the end (default: build-bench); a fast file system shows our own costs best.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=${SIZES:-"1000 10000 100000"}
runs=${RUNS:-3}
./tools/deps.sh rsync diffutils python3
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF -DTARNOVA_BENCH=ON >/dev/null
cmake --build build-bench --target tarnova tree_bench >/dev/null
program=$PWD/build-bench/tarnova
driver=$PWD/build-bench/bench/tree_bench

mkdir -p build-bench
work=$(mktemp -d "${BENCH_DIR:-$PWD/build-bench}/compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
results=$work/results
: >"$results"

can_drop=0
if (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then can_drop=1; fi
xvfb=0
if command -v xvfb-run >/dev/null; then xvfb=1; fi
# Two processors this user may run on, for the pinned saves (none: no such case).
pair=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print("%d %d" % (c[0], c[1]) if len(c) > 1 else "")')

# Seconds taken by a command, its peak resident memory in KB beside it; the output is
# dropped and a failure reported. Cold: the page cache is dropped first.
timed() {
  local cold=$1 start end
  shift
  sync
  if [ "$cold" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 || echo "  (exit status $? from $*)" >&2
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v m="$(tail -1 "$work/rss")" 'BEGIN { printf "%.3f %d\n", e - s, m }'
}

# One sample of a comparison: size, temperature, name, goal, ours, theirs.
record() { echo "$1 $2 $3 $4 $5 $6" >>"$results"; }

# The whole program on a configuration, in a fresh folder of its own (its logs go
# there); it writes to $work/workend when the text log got its first line and when
# its end line, in seconds from its start:
#   tarnova WORK PROGRAM offscreen|xvfb CONFIGURATION WORD [PROCESSORS]
# PROCESSORS, as taskset reads them (0 or 0,1), pins the program alone.
tarnova=$work/tarnova
cat >"$tarnova" <<'SCRIPT'
#!/usr/bin/env python3
import glob, os, subprocess, sys, tempfile, time
work, program, mode, config, word = sys.argv[1:6]
pinned = ["taskset", "-c", sys.argv[6]] if len(sys.argv) > 6 else []
os.makedirs(os.path.join(work, "runs"), exist_ok=True)
run = tempfile.mkdtemp(dir=os.path.join(work, "runs"))
env = dict(os.environ)
# The run's settings, recent list and temporary files stay in its own folder: the
# user's own are never touched, and no run sees another's.
home = os.path.join(run, "home")
for name, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                  ("TARNOVA_REGISTRY_DIR", "registry"), ("TEMP", "tmp"), ("TMPDIR", "tmp")):
    env[name] = os.path.join(home, sub) if sub else home
    os.makedirs(env[name], exist_ok=True)
env["TARNOVA_SHUTDOWN_COMMAND"] = "true"
if mode == "xvfb":
    env.pop("QT_QPA_PLATFORM", None)
    command = ["xvfb-run", "-a"] + pinned + [program, config, word, "nomessage"]
else:
    env["QT_QPA_PLATFORM"] = "offscreen"
    command = pinned + [program, config, word, "nomessage"]
start = time.monotonic()
child = subprocess.Popen(command, cwd=run, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
first, end, log, offset, tail = None, None, None, 0, b""
while child.poll() is None:
    if end is None:
        if log is None:
            found = glob.glob(os.path.join(run, "journaux", "*.txt"))
            log = found[0] if found else None
        if log:
            with open(log, "rb") as f:
                f.seek(offset)
                data = f.read()
            offset += len(data)
            if first is None and data:
                first = time.monotonic() - start
            if b"Fin des " in tail + data:
                end = time.monotonic() - start
            tail = (tail + data)[-16:]
    time.sleep(0.002)
total = time.monotonic() - start
with open(os.path.join(work, "workend"), "w") as f:
    f.write("%.3f %.3f\n" % (first or 0, end if end is not None else total))
sys.exit(child.returncode)
SCRIPT
chmod +x "$tarnova"
# The net time of a program run, from the first line of its text log to its end line:
# the designed end of an automatic run (the pause after the launch, the end timer's
# wait for its tick) is left out, and so is the start-up. Its peak memory beside it.
program_run() {
  local cold=$1 mode=$2 config=$3 word=$4 total rss first end
  shift 4
  read -r total rss < <(timed "$cold" "$tarnova" "$work" "$program" "$mode" "$config" "$word" "$@")
  read -r first end <"$work/workend"
  awk -v f="$first" -v e="$end" -v m="$rss" 'BEGIN { printf "%.3f %d\n", e - f, m }'
}

# The peer of the compressed verify: each stored copy decompressed and compared with
# its source, one file at a time.
zcmp=$work/zcmp
cat >"$zcmp" <<'SCRIPT'
#!/usr/bin/env bash
status=0
while read -r plain stored; do
  zcat "$stored" | cmp -s - "$plain" || status=1
done <"$1"
exit $status
SCRIPT
chmod +x "$zcmp"

make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(count)
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i // 2500), "f%02d" % (i // 50 % 50))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%06d.dat" % i), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(1024, 8192)))
PY
}

for n in $sizes; do
  tree=$work/tree$n
  rm -rf "$tree" "$work/run"
  mkdir -p "$tree/src" "$tree/empty" "$tree/empty-dst" "$work/run"
  make_tree "$tree/src" "$n"
  sync
  echo "tree of $n files: $(du -sh "$tree/src" | cut -f1)" >&2
  "$driver" config "$tree/full.tnv" "$tree/src" "$tree/ours" >/dev/null 2>&1
  "$driver" config "$tree/empty.tnv" "$tree/empty" "$tree/empty-dst" >/dev/null 2>&1
  # The compressed set, saved once; its copies are NAME@SIZE.EXT, listed beside the
  # source each stands for, for the peer.
  mkdir -p "$tree/packed"
  "$driver" config-compressed "$tree/packed.tnv" "$tree/src" "$tree/packed" >/dev/null 2>&1
  program_run 0 offscreen "$tree/packed.tnv" StartStop >/dev/null
  python3 - "$tree/src" "$tree/packed" >"$tree/pairs" <<'PY'
import os, re, sys
src, packed = sys.argv[1], sys.argv[2]
for folder, _, names in os.walk(packed):
    for name in names:
        plain = re.sub(r"@[0-9a-f]+(\.[^.]*)?$", r"\1", name)
        print(os.path.join(src, os.path.relpath(folder, packed), plain), os.path.join(folder, name))
PY
  temperatures="0"
  if [ "$can_drop" = 1 ]; then temperatures="1 0"; fi
  for cold in $temperatures; do
    t=$([ "$cold" = 1 ] && echo cold || echo warm)
    for ((r = 0; r < runs; ++r)); do
      # The designed end itself: an automatic run of an empty set, launch to exit.
      read -r total _ < <(timed "$cold" "$tarnova" "$work" "$program" offscreen "$tree/empty.tnv" StartStop)
      record "$n" "$t" "empty-run-seconds" - "$total" -
      modes="offscreen"
      if [ "$xvfb" = 1 ] && [ "$cold" = 0 ]; then modes="offscreen xvfb"; fi
      for mode in $modes; do
        rm -rf "$tree/ours" "$tree/peer" "$tree/bare"
        mkdir -p "$tree/ours" "$tree/peer" "$tree/bare"
        # Alternate which side meets the disk first.
        if ((r % 2 == 0)); then
          read -r ours full_rss < <(program_run "$cold" "$mode" "$tree/full.tnv" StartStop)
          read -r peer _ < <(timed "$cold" rsync -a --fsync "$tree/src/" "$tree/peer/")
          read -r bare _ < <(timed "$cold" "$driver" save "$tree/src" "$tree/bare")
        else
          read -r bare _ < <(timed "$cold" "$driver" save "$tree/src" "$tree/bare")
          read -r peer _ < <(timed "$cold" rsync -a --fsync "$tree/src/" "$tree/peer/")
          read -r ours full_rss < <(program_run "$cold" "$mode" "$tree/full.tnv" StartStop)
        fi
        record "$n" "$t" "full-save/$mode/rsync" 1.2 "$ours" "$peer"
        record "$n" "$t" "full-save/$mode/bare" 1.1 "$ours" "$bare"
      done
      # Pinned to one processor, the main thread must not wait awake for a worker
      # that cannot run meanwhile.
      if [ -n "$pair" ]; then
        read -r one two <<<"$pair"
        pins=("$one" "$one,$two")
        if ((r % 2 == 1)); then pins=("$one,$two" "$one"); fi
        for pin in "${pins[@]}"; do
          rm -rf "$tree/ours"
          mkdir -p "$tree/ours"
          read -r secs _ < <(program_run "$cold" offscreen "$tree/full.tnv" StartStop "$pin")
          if [ "$pin" = "$one" ]; then alone=$secs; else shared=$secs; fi
        done
        record "$n" "$t" "full-save/one-cpu/two-cpus" 1.1 "$alone" "$shared"
      fi
      if ((r % 2 == 0)); then
        read -r ours same_rss < <(program_run "$cold" offscreen "$tree/full.tnv" StartStop)
        read -r peer _ < <(timed "$cold" rsync -a "$tree/src/" "$tree/peer/")
      else
        read -r peer _ < <(timed "$cold" rsync -a "$tree/src/" "$tree/peer/")
        read -r ours same_rss < <(program_run "$cold" offscreen "$tree/full.tnv" StartStop)
      fi
      record "$n" "$t" "no-change/rsync" 1.0 "$ours" "$peer"
      # Memory: the full save's peak above the no-change save's, in MB (a difference).
      record "$n" "$t" "peak-MB-above-no-change" 30 "$(awk -v a="$full_rss" -v b="$same_rss" 'BEGIN { printf "%.1f", (a - b) / 1024 }')" -
      if ((r % 2 == 0)); then
        read -r ours _ < <(program_run "$cold" offscreen "$tree/full.tnv" VerifStop)
        read -r peer _ < <(timed "$cold" diff -rq "$tree/src" "$tree/peer")
      else
        read -r peer _ < <(timed "$cold" diff -rq "$tree/src" "$tree/peer")
        read -r ours _ < <(program_run "$cold" offscreen "$tree/full.tnv" VerifStop)
      fi
      record "$n" "$t" "verify/diff" "$([ "$cold" = 1 ] && echo 1.0 || echo 1.3)" "$ours" "$peer"
      if ((r % 2 == 0)); then
        read -r ours _ < <(program_run "$cold" offscreen "$tree/packed.tnv" VerifStop)
        read -r peer _ < <(timed "$cold" "$zcmp" "$tree/pairs")
      else
        read -r peer _ < <(timed "$cold" "$zcmp" "$tree/pairs")
        read -r ours _ < <(program_run "$cold" offscreen "$tree/packed.tnv" VerifStop)
      fi
      record "$n" "$t" "compressed-verify/zcat-cmp" 1.3 "$ours" "$peer"
    done
  done
  rm -rf "$tree"
done

[ "$can_drop" = 1 ] || echo "(the page cache cannot be dropped by this user: warm runs only)"
# One row per comparison: min and median of the ratios (of the values for memory and
# the empty run).
sort -k1,1n -k2,2 -k3,3 "$results" | awk '
  function flush() {
    if (key == "") return
    n = i
    for (a = 2; a <= n; ++a)
      for (b = a; b > 1 && v[b - 1] > v[b]; --b) { x = v[b]; v[b] = v[b - 1]; v[b - 1] = x }
    med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%7s %-4s %-28s min %6.2f  median %6.2f  %s\n", size, temp, name, v[1], med,
           goal == "-" ? "(seconds, launch to exit)" : "(goal <= " goal ")"
    delete v
  }
  BEGIN { printf "%7s %-4s %-28s %s\n", "files", "", "comparison", "ratio ours/theirs (memory: MB)" }
  {
    k = $1 " " $2 " " $3
    if (k != key) { flush(); key = k; size = $1; temp = $2; name = $3; goal = $4; i = 0 }
    v[++i] = ($6 == "-") ? $5 : ($6 > 0 ? $5 / $6 : 0)
  }
  END { flush() }'
