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

exec "$top/tools/record-sample.sh" "$top/build/bin/velmora" "$top/build/share/samples/Velmora-Sample.pptx" \
  "${VELMORA_DEMO_DIR:-$top/demo}"
