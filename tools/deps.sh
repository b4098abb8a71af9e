#!/usr/bin/env bash
# Installs, with apt-get, whatever a fresh Debian machine lacks to build and test Tarnova,
# and the further packages named on the command line (the benchmarks' peer tools).
#
#   tools/deps.sh                   what the build and the tests need
#   tools/deps.sh rsync diffutils   that, and rsync and diffutils
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n zlib1g-dev libgtest-dev libgmock-dev gzip unrtf "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
