#!/usr/bin/env bash
# Draws the program's icon as PNG files for the sizes desktops look up (share/icons/hicolor),
# the same picture as share/icons/hicolor/scalable/apps/velmora.svg. Run by hand after changing the icon.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for size in 16 32 48 64 128 256; do
  out="$top/share/icons/hicolor/${size}x${size}/apps/velmora.png"
  mkdir -p "$(dirname "$out")"
  holes=""
  for y in 52 84 116 148 180; do
    holes+="roundrectangle 28,$y 44,$((y + 12)) 2,2 roundrectangle 212,$y 228,$((y + 12)) 2,2 "
  done
  convert -size 256x256 xc:none \
    -fill '#263238' -draw "roundrectangle 16,40 240,216 20,20" \
    -fill '#eceff1' -draw "$holes" \
    -fill '#ffffff' -draw "roundrectangle 56,60 200,168 6,6" \
    -fill '#f57c00' -draw "roundrectangle 70,74 154,88 3,3" \
    -fill '#90a4ae' -draw "roundrectangle 70,98 186,106 3,3 roundrectangle 70,114 170,122 3,3 roundrectangle 70,130 178,138 3,3" \
    -fill '#e53935' -draw "circle 128,194 142,194" \
    -resize "${size}x${size}" -strip "PNG32:$out"
done
