#!/usr/bin/env bash
# Installs, with apt-get, whatever a fresh Debian machine lacks to build and test Tarnova,
# and the further packages named on the command line (the benchmarks' peer tools).
# When everything is there it does nothing; TARNOVA_SKIP_DEPS=1 skips it altogether.
# On a machine without dpkg it only says what the build needs.
#
#   tools/deps.sh                   what the build and the tests need
#   tools/deps.sh rsync diffutils   that, and rsync and diffutils
set -euo pipefail
[ "${TARNOVA_SKIP_DEPS:-}" = "1" ] && exit 0
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n zlib1g-dev libgtest-dev libgmock-dev gzip unrtf "$@")
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "tools/deps.sh: no dpkg on this machine; the build needs (as Debian names them): ${packages[*]}" >&2
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
