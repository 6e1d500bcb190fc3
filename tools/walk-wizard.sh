#!/usr/bin/env bash
# Walks Velmora's wizard as a person would, by keys (xdotool), on the display in $DISPLAY:
# Next on the Welcome page, Browse... and the presentation's path typed into the file dialog,
# Next past the pages whose values the settings store presets, Finish; then waits until the
# recording is saved and the program ends, and prints the path of the video it made.
#
#   walk-wizard.sh --program <velmora> --deck <presentation> [--shots <folder>] [--timeout <s>]
#                  [--custom-size yes|no]
#                  [--send-keys]
#
# --send-keys: the keys are sent to the program's windows themselves instead of being typed on
# the keyboard, for a display without a keyboard to focus (XWayland under a compositor that has
# no seat, such as weston's headless back end).
#
# The settings (capture mode, size, "Start recording automatically", ...) come from the settings
# store the program uses ($VELMORA_REGISTRY when set); set them before with velmora-reg.
# --custom-size says whether the size is preset as "Custom..."; without it the walk reads that
# from the settings store before it starts the program.
# Screenshots of each page and of the recording go to --shots when given. Exit status 0 when a
# video was made; its path is the last line of the output.
set -euo pipefail

program="" deck="" shots="" timeout=180 custom_size_told="" send_keys=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --deck) deck=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --custom-size) custom_size_told=$2; shift 2 ;;
    --send-keys) send_keys=1; shift ;;
    *) echo "walk-wizard.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "walk-wizard.sh: no program at '$program'" >&2; exit 2; }
[ -f "$deck" ] || { echo "walk-wizard.sh: no presentation at '$deck'" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "walk-wizard.sh: DISPLAY is not set" >&2; exit 2; }
[ -z "$shots" ] || mkdir -p "$shots"

# velmora-reg beside the program, in ../../bin of an installed one, or on PATH.
here=$(dirname "$(readlink -f "$program")")
reg=""
for candidate in "$here/velmora-reg" "$here/../../bin/velmora-reg" "$(command -v velmora-reg || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then reg=$candidate; break; fi
done
[ -n "$reg" ] || { echo "walk-wizard.sh: velmora-reg not found" >&2; exit 2; }
# A string value of the settings store: reg_value <section> <name>.
reg_value() {
  "$reg" query 'HKLM\SOFTWARE\Quillstane Software\Velmora\'"$1" /v "$2" 2>/dev/null |
    awk -v name="$2" '$1 == name && $2 == "REG_SZ" { sub(/^ *[^ ]+ +REG_SZ +/, ""); print; exit }'
}

# A number of the settings store, in decimal: reg_number <section> <name>.
reg_number() {
  local value
  value=$("$reg" query 'HKLM\SOFTWARE\Quillstane Software\Velmora\'"$1" /v "$2" 2>/dev/null |
    awk -v name="$2" '$1 == name && $2 == "REG_DWORD" { print $3; exit }' || true)
  [ -z "$value" ] || echo $((value))
}

deadline=$((SECONDS + timeout))
log() { echo "walk-wizard: $*" >&2; }
fail() { log "$*"; shot failed; [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true; exit 1; }
shot() { [ -z "$shots" ] || import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || true; }
alive() { kill -0 "$pid" 2>/dev/null; }
# The program's visible windows whose title matches (a regular expression), one id a line. A
# search that meets a window going away ends on an X error and finds nothing; it is asked again,
# so that "none" means none.
windows_named() {
  local found errors
  errors=$(mktemp)
  for _ in $(seq 20); do
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>"$errors" || true)
    grep -q 'X Error' "$errors" || break
  done
  rm -f "$errors"
  [ -z "$found" ] || echo "$found"
}
# The first of them.
window_named() { windows_named "$1" | head -1 || true; }
# Waits until a window of that title is visible; prints its id.
wait_window() {
  local w=""
  while [ $SECONDS -lt $deadline ]; do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    alive || return 1
    sleep 0.1
  done
  return 1
}
# Whether the window exists and is mapped.
window_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Sends a key to the window itself (--send-keys). A key that closes its window (Return on a
# dialog's default button) can take the window away between the key's press and its release,
# and a window the program is closing can be unmapped before its focus is set; xdotool then
# ends on an X error, which is no failure when the window has gone or is hidden.
# With "focus" as third argument the window is given the focus first, in the same call.
send_key() {
  local errors focus=()
  [ "${3:-}" != focus ] || focus=(windowfocus "$1")
  errors=$(xdotool "${focus[@]}" key --window "$1" "$2" 2>&1 >/dev/null) && return 0
  window_shown "$1" || return 0
  echo "$errors" >&2
  return 1
}
# Makes the window the active one and waits (2 s at most) until it has the keyboard focus. The
# window manager may still hand the focus on after the activation (when a dialog of the window has
# just closed it falls back to the root window, and keys typed then are lost), so the focus itself
# is read.
activate() {
  for try in $(seq 0 19); do
    [ $((try % 5)) -ne 0 ] || xdotool windowactivate "$1" >/dev/null 2>&1 || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    window_shown "$1" || return 0
    sleep 0.1
  done
  log "window $1 did not get the keyboard focus (it is on $(xdotool getwindowfocus 2>/dev/null))"
}
press() {
  if [ -n "$send_keys" ]; then send_key "$1" "$2"; return; fi
  activate "$1"; xdotool key --clearmodifiers "$2"
}
# As press_shortcut, without waiting for the focus: for keys tried on every window in turn, where
# the windows that do not take the focus are not to be waited for.
press_at_once() {
  if [ -n "$send_keys" ]; then send_key "$1" "$2" focus; return; fi
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; xdotool key --clearmodifiers "$2"
}
# A shortcut of a window that may not be the program's active one: with sent keys the window is
# given the focus first, which tells the program it is active (its shortcuts work only then),
# even where the compositor takes the focus back at once.
press_shortcut() {
  if [ -n "$send_keys" ]; then send_key "$1" "$2" focus; return; fi
  press "$1" "$2"
}
# Types text into the window (the focused widget in it).
type_into() {
  if [ -n "$send_keys" ]; then
    sleep 0.3
    xdotool key --window "$1" ctrl+a; xdotool type --window "$1" --delay 15 "$2"; send_key "$1" Return
    return
  fi
  activate "$1"
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "$2"
  xdotool key Return
}

# Read before the program runs: a second process on the settings file while the program opens
# it has been seen to make the program take the file for damaged and start a fresh one.
custom_size=""
case "$custom_size_told" in
  yes) custom_size=1 ;;
  no) ;;
  *) [ "$(reg_number AVSettings Resolution)" = 6 ] && custom_size=1 ;;
esac

"$program" &
pid=$!
log "started $program (pid $pid)"

wizard=$(wait_window '^Velmora$') || fail "the wizard did not open"
sleep 0.3   # the window manager maps it before Qt has painted it
shot 1-welcome
press "$wizard" Return
# File Properties: Browse... (Alt+R) opens the file dialog; the path is typed into it.
press_shortcut "$wizard" alt+r
dialog=$(wait_window '^Open$') || fail "the file dialog did not open"
# Keys that reach the dialog before it has its focus are lost: when the name arrives cut short,
# the dialog says the file was not found; that note is dismissed and the name typed again.
typed=0
while [ -n "$(window_named '^Open$')" ]; do
  [ $typed -lt 5 ] || fail "the file dialog did not take the presentation"
  for w in $(windows_named '^Open$'); do
    [ "$w" = "$dialog" ] || press "$w" Return   # the "File not found" note
  done
  type_into "$dialog" "$(readlink -f "$deck")"
  typed=$((typed + 1))
  for _ in $(seq 20); do [ -z "$(window_named '^Open$')" ] && break; sleep 0.1; done
done
log "the file dialog took the presentation, typed $typed time(s)"
shot 2-file-properties
press "$wizard" Return
# Audio and Video Settings: the page offers the screen size, whatever was stored; a size preset
# as "Custom..." (Resolution 6) waits in the custom edits, so choose "Custom...", the last entry
# of the resolution list (Alt+R, End). Everything else as preset.
if [ -n "$custom_size" ]; then
  sleep 0.3
  press_shortcut "$wizard" alt+r
  if [ -n "$send_keys" ]; then xdotool key --window "$wizard" End; else xdotool key --clearmodifiers End; fi
  log "audio and video: Custom... chosen (Alt+R, End), the focus on window $(xdotool getwindowfocus 2>/dev/null)"
fi
shot 3-audio-video
press "$wizard" Return
# Capture Mode and Finish: as preset.
shot 4-capture-mode
press "$wizard" Return
shot 5-finish
press "$wizard" Return
log "wizard finished at $(date +%s.%3N)"

# The show window, embedded in the container, belongs to the office.
until xdotool search --onlyvisible --name '^Velmora - SlideShow ActiveX$' >/dev/null 2>&1; do
  alive || break
  [ $SECONDS -lt $deadline ] || fail "the show did not start"
  sleep 0.1
done
sleep 3 && shot 6-recording
sleep 3 && shot 7-recording

# The show ends by itself (timings or automatic advance); then the recording is saved and,
# unless it is an AVI, converted; the progress dialog's Finish ends the program.
# Recording starts right after the show is up ("Start recording automatically").
for _ in $(seq 150); do [ -n "$(window_named '^Recording\.\.\.')" ] && break; alive || break; sleep 0.1; done
recorded="" photographed=""
while alive && [ $SECONDS -lt $deadline ]; do
  if [ -z "$(window_named '^Recording\.\.\.')" ]; then
    [ -n "$recorded" ] || { recorded=1; log "recording ended"; }
    # The progress dialog's Finish (Alt+F; Enter presses nothing there): enabled once the video
    # is done or an error is shown, and then it ends the program.
    for w in $(windows_named .); do
      # The shot grabs the screen at once and writes it meanwhile: the finished dialog waits for
      # nobody longer than it must.
      [ -n "$photographed" ] || { photographed=1; shot 8-after-recording & }
      press_at_once "$w" alt+f
    done
  fi
  sleep 0.2
done
alive && fail "the program did not end within ${timeout} s"
wait "$pid" || log "the program ended with status $?"

# The finished video; while the progress dialog only saves, the saved recording.
video=""
for v in "$(reg_value AVSettings OutputFileName)" "$(reg_value 'File Properties' AVIFileName)"; do
  if [ -n "$v" ] && [ -f "$v" ]; then video=$v; break; fi
done
[ -n "$video" ] || { log "no video was made"; exit 1; }
echo "$video"
