#!/usr/bin/env bash
# Makes the folder from which Tarnova installs itself: builds the program (Release) and
# gathers into OUT the program under its product name, "install.ini" and the help
# pages and picture, so that `cd OUT && ./Tarnova -install` installs it.
#
#   tools/package.sh OUT          builds in build-release/, then gathers
#   tools/package.sh OUT BUILD    gathers the program of an existing build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/package.sh OUT [BUILD]" >&2
  exit 2
fi
out=$1
build=${2:-}
if [ -z "$build" ]; then
  build="$root/build-release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNOVA_TESTS=OFF >/dev/null
  cmake --build "$build" --target tarnova
fi
[ -x "$build/tarnova" ] || { echo "no program in $build" >&2; exit 1; }

mkdir -p "$out"
install -m 0755 "$build/tarnova" "$out/Tarnova"
install -m 0644 "$root/help/Tarnova.html" "$root/help/Tarnova2.html" "$out/"
# The program's picture, which its menu entry shows (named after the program, beside it).
install -m 0644 "$root/resources/images/tarnova.png" "$out/Tarnova.png"

# One section of install.ini: the number of its lines as a signed 32-bit little-endian
# count, then each line ended by a line feed.
section() {
  local n=$# line
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
  for line in "$@"; do printf '%s\n' "$line"; done
}

# No entry in the startup folder (section 5): the program would open its window at
# every log-on, which nobody asks of a backup tool; unattended runs belong to cron,
# with a configuration and a command word.
{
  section \
    "Tarnova sauvegarde et synchronise des arborescences de dossiers." \
    "" \
    "Le programme, ce fichier d'installation et les pages d'aide seront copiés" \
    "dans le répertoire d'installation, et une entrée créée dans le menu." \
    "Pour le désinstaller : Tarnova -uninstall, depuis le répertoire d'installation."
  section \
    "Tarnova backs up and synchronises folder trees." \
    "" \
    "The program, this installation file and the help pages will be copied" \
    "into the installation folder, and an entry made in the menu." \
    "To uninstall it: Tarnova -uninstall, from the installation folder."
  section install.ini Tarnova Tarnova.png Tarnova.html Tarnova2.html
  section "Tarnova=Tarnova"
  section
} > "$out/install.ini"
chmod 0644 "$out/install.ini"
echo "packaged in $out"
