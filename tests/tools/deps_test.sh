#!/usr/bin/env bash
# tools/deps.sh as a user who is neither root nor allowed sudo: nothing to do when
# everything is there; otherwise it names what is missing and the command to run, and
# fails without trying to install anything. The package database and sudo are stand-ins.
set -euo pipefail
script=$1
work=$(mktemp -d /tmp/tarnova-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$script" "$work/deps.sh"
# Every package is installed but those named in $work/missing.
cat >"$work/bin/dpkg-query" <<'TOOL'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$(dirname "$0")/../missing" 2>/dev/null && exit 1
printf 'install ok installed'
TOOL
# A user who may not use sudo; apt-get must not be reached.
printf '#!/bin/sh\necho "not allowed" >&2\nexit 1\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-get.log"\nexit 1\n' "$work" >"$work/bin/apt-get"
chmod -R a+rX "$work"
chmod a+rx "$work"/bin/* "$work/deps.sh"
chmod a+w "$work"
run() {
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "SKIP: needs setpriv to run as nobody"; exit 0; }
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  "${as[@]}" env -u TARNOVA_SKIP_DEPS PATH="$work/bin:/usr/bin:/bin" bash "$work/deps.sh" "$@" </dev/null >"$work/out" 2>"$work/err"
}
fail() { echo "FAIL: $*"; echo "--- out"; cat "$work/out"; echo "--- err"; cat "$work/err"; exit 1; }

: >"$work/missing"
run rsync || fail "nothing missing, yet it failed"
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "nothing missing, yet it said something"

printf 'unrtf\nrsync\n' >"$work/missing"
if run rsync; then fail "packages missing, yet it succeeded"; fi
grep -q "missing packages: unrtf rsync" "$work/err" || fail "the missing packages are not named"
grep -qx "  apt-get install --no-install-recommends unrtf rsync" "$work/err" || fail "the command to run is not given"
[ ! -e "$work/apt-get.log" ] || fail "it tried to install: $(cat "$work/apt-get.log")"
echo "ok"
