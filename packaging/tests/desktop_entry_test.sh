#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, starts the installed
# program in the home folder and names an icon that is installed.
#   desktop_entry_test.sh SOURCE_DIR
set -euo pipefail
src=$1
entry="$src/packaging/serialtester.desktop"
desktop-file-validate "$entry"
grep -qx 'TryExec=veltor1' "$entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The committed icon sizes show the program's icon as it is now.
"$src/packaging/make-icons.sh" "$src/resources/icon.bmp" "$dir/icons"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  png="$src/packaging/icons/$size/$icon.png"
  [ -f "$png" ] || { echo "missing: $png"; exit 1; }
  [ "$(convert "$png" rgba:- | md5sum)" = "$(convert "$dir/icons/$size/serialtester.png" rgba:- | md5sum)" ] ||
    { echo "$png differs from resources/icon.bmp: run packaging/make-icons.sh"; exit 1; }
done
# Its command as a launcher runs it (the quoting here is the shell's own):
# the program starts in the home folder, wherever the launcher was.
command=$(sed -n 's/^Exec=//p' "$entry")
mkdir "$dir/bin" "$dir/home"
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$dir" > "$dir/bin/veltor1"
chmod +x "$dir/bin/veltor1"
(cd / && HOME="$dir/home" PATH="$dir/bin:$PATH" eval "$command")
[ "$(cat "$dir/started-in")" = "$dir/home" ]
echo "desktop entry test passed"
