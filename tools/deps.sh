#!/usr/bin/env bash
# Installs, with apt-get, whatever a fresh Debian machine lacks to build, test and run
# Tarnova (the program starts xdg-open to open a log or the help, and lp to print), and
# the further packages named on the command line (the benchmarks' peer tools).
# When everything is there it does nothing, for any user; TARNOVA_SKIP_DEPS=1 skips it
# altogether. Something missing is installed as root, or through sudo where this user
# may use it; otherwise it says which packages and the command to run, and fails.
# On a machine without dpkg it only says what the build needs.
#
#   tools/deps.sh                   what the build and the tests need
#   tools/deps.sh rsync diffutils   that, and rsync and diffutils
set -euo pipefail
[ "${TARNOVA_SKIP_DEPS:-}" = "1" ] && exit 0
# libc-l10n holds the system's French texts for errors, which the program shows in French;
# locales lets the tests make a French locale of their own to read them; exfat-fuse and
# exfatprogs let them mount a real exFAT stick image, a file system blind to letter case.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n zlib1g-dev libgtest-dev libgmock-dev gzip unrtf xdg-utils cups-client libc-l10n locales exfat-fuse exfatprogs "$@")
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "tools/deps.sh: no dpkg on this machine; the build needs (as Debian names them): ${packages[*]}" >&2
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  # Allowed without a password, or asked for one at a terminal.
  as_root=(sudo)
else
  echo "tools/deps.sh: missing packages: ${missing[*]}" >&2
  echo "To install them, run as root:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
