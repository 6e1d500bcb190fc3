#!/usr/bin/env bash
# The main job shown without a display: on a private Xvfb display, walks Velmora's wizard with
# the sample presentation, records the show, and leaves in <out> the video, screenshots of each
# step (screenshots/), what the program said (velmora.log) and the demo's own settings
# (registry.db; the user's stay as they are).
#
#   record-sample.sh <velmora program> <sample presentation> <out folder>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$1
sample=$2
out=$3
[ -x "$program" ] || { echo "record-sample.sh: no program at $program" >&2; exit 1; }
[ -f "$sample" ] || { echo "record-sample.sh: the sample presentation was not built ($sample)" >&2; exit 1; }
here=$(dirname "$(readlink -f "$program")")
reg=""
for candidate in "$here/velmora-reg" "$here/../../bin/velmora-reg"; do
  if [ -x "$candidate" ]; then reg=$candidate; break; fi
done
[ -n "$reg" ] || { echo "record-sample.sh: velmora-reg not found beside $program" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/screenshots"
cp "$sample" "$out/"

# Settings of the demo's own, so that yours stay as they are: the sample's own slide timings,
# 640x360 at 25 frames a second, recording as soon as the show is up, no player opened.
export VELMORA_REGISTRY="$out/registry.db"
base='HKLM\SOFTWARE\Quillstane Software\Velmora'
set_number() { "$reg" add "$base\\$1" /v "$2" /t REG_DWORD /d "$3" /f >/dev/null; }
set_number PPTSettings SlideShowCaptureMode 1
set_number AVSettings Resolution 6
set_number AVSettings ResolutionWidth 640
set_number AVSettings ResolutionHeight 360
set_number AVSettings FrameRate 25
set_number AVSettings CaptureSound 0
set_number Finish RecordAutomatically 1
set_number Finish RunVideo 0

echo "Recording the sample presentation on a private display (about half a minute)..."
video=$(env -u DISPLAY VELMORA_SCREEN=1600x1000x24 "$top/tools/with-display.sh" \
  "$top/tools/walk-wizard.sh" --program "$program" --deck "$out/Velmora-Sample.pptx" \
  --shots "$out/screenshots" 2>"$out/velmora.log" | tail -1)
if [ -z "$video" ] || [ ! -f "$video" ]; then
  echo "record-sample.sh: no video was made; see $out/velmora.log and $out/screenshots" >&2
  exit 1
fi
case "$video" in
  "$out"/*) ;;
  *) mv "$video" "$out/" && video="$out/$(basename "$video")" ;;
esac
echo "The video:        $video"
echo "Screenshots:      $out/screenshots/"
echo "What Velmora said: $out/velmora.log"
