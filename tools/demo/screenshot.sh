#!/usr/bin/env bash
# Makes the pictures of docs/, drawn on the offscreen platform in a scratch folder:
# main-window.png, the main window after a save of the demonstration;
# isolated-restore.png, the isolated-restore dialog on its set, beside the main
# window's console; parameters.png, the parameters dialog on that set; install.png,
# the install dialog after an install of a small package.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNOVA_TESTS=OFF >/dev/null
cmake --build build --target tarnova-demo tarnova-screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/tarnova-demo "$work/demo"
mkdir -p docs "$work/programs" "$work/share" "$work/etc" "$work/temp"
# A screen wide enough for a dialog beside the main window.
cat > "$work/screen.json" <<JSON
{ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1440, "height": 800,
                 "logicalDpiX": 96, "logicalDpiY": 96 } ] }
JSON
# A home and folders of its own, so that the pictures show none of this user's settings
# and the install writes nowhere else.
(cd "$work/demo" && HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_DATA_DIRS="$work/share" XDG_CONFIG_DIRS="$work/etc" TARNOVA_REGISTRY_DIR="$work/registry" \
  TARNOVA_PROGRAM_FILES="$work/programs" TEMP="$work/temp" \
  QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
  "$OLDPWD/build/tarnova-screenshot" demo.tnv "$OLDPWD/docs/main-window.png" "$OLDPWD/docs/isolated-restore.png" \
  "$OLDPWD/docs/parameters.png" "$OLDPWD/docs/install.png")
ls docs/*.png
