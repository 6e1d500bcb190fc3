#!/usr/bin/env bash
# Sets everything up, then starts Velmora on your display.
#
# Without a display (a server, a container, CI) it shows the main job instead: on a private
# display it walks the wizard with the sample presentation, records the show, and leaves the
# video and screenshots of each step in demo/ (VELMORA_DEMO_DIR names another folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$top/build/bin/velmora"
fi

out=${VELMORA_DEMO_DIR:-$top/demo}
sample="$top/build/share/samples/Velmora-Sample.pptx"
[ -f "$sample" ] || { echo "run.sh: the sample presentation was not built ($sample)" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/screenshots"
cp "$sample" "$out/"

# Settings of the demo's own, so that yours stay as they are: the sample's own slide timings,
# 1280x720 at 25 frames a second, recording as soon as the show is up, no player opened.
export VELMORA_REGISTRY="$out/registry.db"
reg="$top/build/bin/velmora-reg"
base='HKLM\SOFTWARE\Quillstane Software\Velmora'
set_number() { "$reg" add "$base\\$1" /v "$2" /t REG_DWORD /d "$3" /f >/dev/null; }
set_number PPTSettings SlideShowCaptureMode 1
set_number AVSettings Resolution 6
set_number AVSettings ResolutionWidth 1280
set_number AVSettings ResolutionHeight 720
set_number AVSettings FrameRate 25
set_number AVSettings CaptureSound 0
set_number Finish RecordAutomatically 1
set_number Finish RunVideo 0

echo "Recording the sample presentation on a private display (about half a minute)..."
video=$(VELMORA_SCREEN=1600x1000x24 "$top/tools/with-display.sh" \
  "$top/tools/walk-wizard.sh" --program "$top/build/bin/velmora" --deck "$out/Velmora-Sample.pptx" \
  --shots "$out/screenshots" 2>"$out/velmora.log" | tail -1)
if [ -z "$video" ] || [ ! -f "$video" ]; then
  echo "run.sh: no video was made; see $out/velmora.log and $out/screenshots" >&2
  exit 1
fi
case "$video" in
  "$out"/*) ;;
  *) mv "$video" "$out/" && video="$out/$(basename "$video")" ;;
esac
echo "The video:        $video"
echo "Screenshots:      $out/screenshots/"
echo "What Velmora said: $out/velmora.log"
