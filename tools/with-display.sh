#!/usr/bin/env bash
# Runs a command on the user's display; where there is none, on a private Xvfb with openbox.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
size=${VELMORA_SCREEN:-1920x1080x24}
# The server picks a free display number itself and tells it (no race with another script).
private=$(mktemp -d)   # 0700: the number and the display's cookie
numberfile=$private/number
trap 'kill ${wm:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$private"' EXIT
# Only clients with the cookie get in: a cookie for any display number (FamilyWild, no address,
# no number), since the number is known only once the server runs.
export XAUTHORITY=$private/Xauthority
( umask 077
  { printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'; head -c 16 /dev/urandom; } >"$XAUTHORITY" )
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 "$size" -nolisten tcp +extension MIT-SHM 3>"$numberfile" >/dev/null 2>&1 &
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
