#!/usr/bin/env bash
# Runs a command on the user's display; where there is none, on a private Xvfb with openbox.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
size=${VELMORA_SCREEN:-1920x1080x24}
# The server picks a free display number itself and tells it (no race with another script).
numberfile=$(mktemp)
trap 'kill ${wm:-} ${xvfb:-} 2>/dev/null || true; rm -f "$numberfile"' EXIT
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp +extension MIT-SHM 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$numberfile" ] && break; kill -0 "$xvfb" 2>/dev/null || break; sleep 0.05; done
[ -s "$numberfile" ] || { echo "with-display.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$numberfile" | tr -d '[:space:]')"
echo "No display found: starting a private one, $DISPLAY (Xvfb $size with openbox)." >&2
echo "To look at it: import -display $DISPLAY -window root shot.png" >&2
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
"$@"
