#!/usr/bin/env bash
# Runs a command on the user's display; where there is none, on a private Xvfb with openbox.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
size=${VELMORA_SCREEN:-1920x1080x24}
n=50
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
echo "No display found: starting a private one, $DISPLAY (Xvfb $size with openbox)." >&2
echo "To look at it: import -display $DISPLAY -window root shot.png" >&2
Xvfb "$DISPLAY" -screen 0 "$size" -nolisten tcp +extension MIT-SHM >/dev/null 2>&1 &
xvfb=$!
trap 'kill ${wm:-} $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
"$@"
