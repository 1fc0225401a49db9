#!/usr/bin/env bash
# Makes the hicolor theme sizes of the program's icon from its 16 x 16 source
# into packaging/icons/<size>/serialtester.png. The results are committed, so
# the build needs no image tools; run this again when the icon changes (a
# test compares them with the source).
#   packaging/make-icons.sh [SOURCE [OUTPUT_DIR]]      (needs ImageMagick's convert)
set -euo pipefail
cd "$(dirname "$0")/.."
source=${1:-resources/icon.bmp}
out=${2:-packaging/icons}
for size in 16 32 48 64 128 256; do
  mkdir -p "$out/${size}x${size}"
  # Whole-pixel scaling keeps the small picture's hard edges. -strip leaves
  # out the time stamps, so an unchanged icon gives unchanged files.
  convert "${source}[0]" -filter point -resize "${size}x${size}" -strip \
    "PNG32:$out/${size}x${size}/serialtester.png"
done
