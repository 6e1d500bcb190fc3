#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it as a user's system would take it: lintian
# (no errors), its file list, the metainfo, the desktop entry, the manual pages and the shell
# completion; then installs it with apt-get, records the sample with /usr/bin/velmora-batch as a
# user without rights, opens a presentation with /usr/bin/velmora as a file manager would, and
# removes the package again, leaving none of its files behind.
#
#   tools/test-package.sh [--keep <folder>]    # --keep: the package, screenshots and logs
#
# Needs root (apt-get, useradd) or sudo; run after tools/test.sh, which builds into build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
keep=""
[ "${1:-}" = "--keep" ] && keep=$2
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
user=velmora-pkgtest

work=$(mktemp -d)
chmod 755 "$work"
installed=""
trap 'status=$?; [ -z "$keep" ] || { mkdir -p "$keep"; cp -r "$work"/. "$keep"/ 2>/dev/null || true; }
      kill ${wm:-} ${xvfb:-} ${program:-} 2>/dev/null || true; rm -rf "$work"
      [ -z "$installed" ] || $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q velmora >/dev/null 2>&1 || true
      exit $status' EXIT
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
step() { echo "test-package: $*"; }
passed=0
pass() { passed=$((passed + 1)); step "ok: $*"; }

cd "$top"
version=$(sed -nE 's/^project\(Velmora VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# --- The package ---------------------------------------------------------------------------
step "building velmora_${version}_amd64.deb"
cmake --build build -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "the build"; }
(cd build && rm -f velmora_*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || { tail -30 "$work/cpack.log"; fail "cpack"; }
deb="$top/build/velmora_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack made no $deb"
cp "$deb" "$work/"
pass "$(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

dpkg-deb -f "$deb" Depends >"$work/depends"
for needed in libreoffice-impress ffmpeg xvfb openbox gstreamer1.0-plugins-good fonts-crosextra-carlito 'libqt6widgets6' 'libavcodec' 'libc6'; do
  grep -q "$needed" "$work/depends" || fail "Depends lacks $needed: $(cat "$work/depends")"
done
pass "Depends: $(cat "$work/depends")"

# lintian: no error; what else it says is shown (share/debian/lintian-overrides says why the
# office's library folder is on the programs' search path).
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt"; fail "lintian found errors"; }
# What is overridden, with its reason (that run's exit status says nothing of errors).
lintian --show-overrides "$deb" 2>/dev/null | grep '^O:' >>"$work/lintian.txt" || true
grep -v 'root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /' || true
pass "lintian: no errors ($(grep -c '^W:' "$work/lintian.txt" || true) warnings)"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/velmora /usr/bin/velmora-batch /usr/bin/velmora-reg \
         /usr/lib/velmora/velmora /usr/lib/velmora/velmora-batch /usr/lib/velmora/Velmora.Chm \
         /usr/share/applications/velmora.desktop /usr/share/metainfo/com.quillstane.Velmora.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/velmora.svg /usr/share/icons/hicolor/48x48/apps/velmora.png \
         /usr/share/man/man1/velmora.1.gz /usr/share/man/man1/velmora-batch.1.gz /usr/share/man/man1/velmora-reg.1.gz \
         /usr/share/bash-completion/completions/velmora-batch /usr/share/velmora/samples/Velmora-Sample.pptx \
         /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.gz /usr/share/lintian/overrides/velmora; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
grep -v '^/usr/' "$work/files" | grep -vxF '/' | grep . && fail "files outside /usr"
pass "dpkg-deb -c: $(grep -vc '/$' "$work/files") files, all under /usr"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.quillstane.Velmora.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
pass "appstreamcli validate --no-net"
desktop-file-validate "$work/root/usr/share/applications/velmora.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=velmora %f' "$work/root/usr/share/applications/velmora.desktop" || fail "Exec is not 'velmora %f'"
pass "desktop-file-validate"

# Each page renders without a warning and shows what its program's --help says.
for page in velmora velmora-batch velmora-reg; do
  file="$work/root/usr/share/man/man1/$page.1.gz"
  gzip -t "$file" || fail "$page.1.gz is no gzip file"
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" >"$work/$page.man.txt" 2>"$work/$page.man.err" || fail "man -l $page"
  [ ! -s "$work/$page.man.err" ] || { cat "$work/$page.man.err"; fail "man -l $page warns"; }
  grep -q "^NAME" "$work/$page.man.txt" && grep -q "$version" "$work/$page.man.txt" || fail "$page(1) lacks NAME or the version"
done
grep -q -- '--list-values' "$work/velmora-batch.man.txt" || fail "velmora-batch(1) lacks --list-values"
grep -q 'PRESENTATION' "$work/velmora.man.txt" || fail "velmora(1) lacks PRESENTATION"
grep -q 'REG_DWORD' "$work/velmora-reg.man.txt" || fail "velmora-reg(1) lacks the types"
pass "man -l renders velmora(1), velmora-batch(1), velmora-reg(1)"

# --- Installed ------------------------------------------------------------------------------
step "apt-get install ./$(basename "$deb")"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$work/$(basename "$deb")" >"$work/apt-install.log" 2>&1 ||
  { tail -30 "$work/apt-install.log"; fail "apt-get install"; }
installed=1
dpkg-query -W -f='${Status}' velmora | grep -q 'install ok installed' || fail "velmora is not installed"
# Every dependency is there now.
dpkg-query -W -f='${Depends}' velmora | tr ',' '\n' | sed -E 's/^ *//; s/ .*//; s/\|.*//' | grep . | while read -r p; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fail "dependency $p is not installed"
done
pass "installed with its dependencies"

[ "$(command -v velmora-batch)" = /usr/bin/velmora-batch ] || fail "velmora-batch on PATH is $(command -v velmora-batch)"
[ "$(/usr/bin/velmora-batch --version)" = "velmora-batch (Velmora) $version" ] || fail "velmora-batch --version: $(/usr/bin/velmora-batch --version)"
[ "$(/usr/bin/velmora --version)" = "velmora (Velmora) $version" ] || fail "velmora --version"
[ "$(/usr/bin/velmora-reg '/?' | head -1)" = "velmora-reg (Velmora) $version" ] || fail "velmora-reg /?: $(/usr/bin/velmora-reg '/?' | head -1)"
pass "--version and /? say $version"

# Completion, as bash loads it from the installed file.
completes() {   # completes <words...>: what Tab offers after the last word, one a line
  bash -c 'source /usr/share/bash-completion/completions/velmora-batch
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _velmora_batch; printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
mkdir -p "$work/decks/talks"; touch "$work/decks/a.pptx" "$work/decks/b.ODP" "$work/decks/notes.txt"
completes velmora-batch --fo | grep -qx -- --format || fail "completion of --fo"
completes velmora-batch --format m | grep -qx MP4 || fail "completion of formats"
completes velmora-batch --size 12 | grep -qx 1280x720 || fail "completion of sizes"
completes velmora-batch --compressor "" | grep -q 'MPEG-4' || fail "completion of compressors"
(cd "$work/decks" && completes velmora-batch --jobs 2 "") >"$work/completed-decks"
[ "$(sort "$work/completed-decks" | tr '\n' ' ')" = "a.pptx b.ODP talks " ] || fail "completion of decks: $(cat "$work/completed-decks")"
pass "bash completion: options, formats, sizes, compressors, decks"

# A user of the machine, who may write nowhere but in its home.
id "$user" >/dev/null 2>&1 || $sudo useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
as_user() { $sudo runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"; }
as_user rm -rf "$home/videos" "$home/talks" "$home/.config/velmora"
as_user mkdir -p "$home/videos" "$home/talks"

step "velmora-batch records the sample as $user"
as_user /usr/bin/velmora-batch --format MP4 --size 640x360 --fps 10 --mode interval --interval 1 --json \
  --output "$home/videos" /usr/share/velmora/samples/Velmora-Sample.pptx >"$work/batch.json" 2>"$work/batch.err" ||
  { cat "$work/batch.json" "$work/batch.err"; fail "velmora-batch"; }
video="$home/videos/Velmora-Sample.mp4"
[ -f "$video" ] || fail "no $video: $(cat "$work/batch.json")"
[ "$(stat -c %U "$video")" = "$user" ] || fail "the video is not the user's"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
        -of default=noprint_wrappers=1 "$video")
grep -qx 'width=640' <<<"$probe" && grep -qx 'height=360' <<<"$probe" || fail "the video's size: $probe"
# As a player shows it, at its 10 fps: the video holds a still picture over the positions it
# repeats, so its stored frames are fewer.
frames=$(ffmpeg -v error -i "$video" -map 0:v:0 -vf fps=10 -f framemd5 - | grep -vc '^#' || true)
slides=$(sed -nE 's/.*"slides": *([0-9]+).*/\1/p' "$work/batch.json")
# One second per slide at 10 fps.
[ -n "$slides" ] && [ "$frames" -ge $((slides * 10 - 5)) ] || fail "$frames frames for $slides slides: $probe"
[ ! -e /usr/lib/velmora/Temp ] || fail "the run made /usr/lib/velmora/Temp"
pass "velmora-batch from /usr/bin made $video: $(tr '\n' ' ' <<<"$probe")"

# velmora <deck>, as the file manager starts it: the wizard has the deck on File Properties.
step "velmora $home/talks/talk.pptx under Xvfb"
as_user cp /usr/share/velmora/samples/Velmora-Sample.pptx "$home/talks/talk.pptx"
as_user cp /usr/share/velmora/samples/Velmora-Sample.pptx "$home/other.pptx"
registry="$home/.config/velmora/registry.db"
reg() { as_user /usr/bin/velmora-reg add 'HKLM\SOFTWARE\Quillstane Software\Velmora\'"$1" /v "$2" /t REG_DWORD /d "$3" /f >/dev/null; }
reg Finish RunVideo 0
reg Finish RecordAutomatically 1
reg PPTSettings SlideShowCaptureMode 2
reg PPTSettings TimeinSec 0
numberfile="$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp +extension MIT-SHM 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$numberfile" ] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' <"$numberfile")"
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The user's programs may draw on this display.
xhost "+si:localuser:$user" >/dev/null
as_user DISPLAY="$display" /usr/bin/velmora "$home/talks/talk.pptx" >"$work/velmora.out" 2>"$work/velmora.err" &
program=$!
wizard=""
for _ in $(seq 300); do
  wizard=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -1 || true)
  [ -n "$wizard" ] && break
  sleep 0.1
done
[ -n "$wizard" ] || fail "the wizard did not appear: $(cat "$work/velmora.err")"
xdotool windowactivate --sync "$wizard" 2>/dev/null || true
sleep 1
import -display "$display" -window root "$work/welcome.png"
xdotool key --window "$wizard" alt+n
sleep 2
import -display "$display" -window root "$work/file-properties.png"
step "screenshot of File Properties: $work/file-properties.png"

# A second start with a deck: the first is brought to the front, the deck is not handed over.
as_user DISPLAY="$display" /usr/bin/velmora "$home/other.pptx" >/dev/null 2>"$work/second.err" ||
  fail "the second start failed: $(cat "$work/second.err")"
grep -q 'already running' "$work/second.err" || fail "the second start said: $(cat "$work/second.err")"
pass "a second start ended at once: $(cat "$work/second.err")"

# Next through the remaining pages and Finish: the show records by itself, into the deck's folder.
for _ in 1 2 3; do xdotool key --window "$wizard" alt+n; sleep 1; done
import -display "$display" -window root "$work/finish.png"
xdotool key --window "$wizard" alt+f
# The progress dialog's Finish (Alt+F) ends the program once the video is there.
for _ in $(seq 600); do
  kill -0 "$program" 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null || true); do
    xdotool key --window "$w" alt+f 2>/dev/null || true
  done
  sleep 0.2
done
kill -0 "$program" 2>/dev/null && { import -display "$display" -window root "$work/stuck.png"; fail "velmora did not end"; }
program=""
stored=$(as_user /usr/bin/velmora-reg query 'HKLM\SOFTWARE\Quillstane Software\Velmora\File Properties' /v PPTFileName)
grep -qF "$home/talks/talk.pptx" <<<"$stored" || fail "the wizard stored another presentation: $stored"
# The stored format's video, numbered as the wizard numbers it.
recorded=$(find "$home/talks" -maxdepth 1 -regextype posix-extended \
             -regex '.*/talk[0-9]*\.(avi|mp4|wmv|mpg|flv|3g2|3gp|swf|mov|asf)' | head -1)
[ -n "$recorded" ] || fail "no video in the deck's folder: $(ls "$home/talks" | tr '\n' ' '); $(tail -5 "$work/velmora.err")"
shown=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$recorded")
[ "${shown:-0}" -gt 0 ] || fail "$recorded holds no frame"
pass "velmora talk.pptx: File Properties had the deck; Finish recorded $(basename "$recorded") ($shown frames) into its folder"
kill "$wm" "$xvfb" 2>/dev/null || true
wm="" xvfb=""

# --- Removed --------------------------------------------------------------------------------
step "apt-get remove velmora"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q velmora >"$work/apt-remove.log" 2>&1 ||
  { tail -30 "$work/apt-remove.log"; fail "apt-get remove"; }
installed=""
left=""
while read -r f; do
  case "$f" in */) continue ;; esac
  if [ -e "$f" ] || [ -L "$f" ]; then left="$left $f"; fi
done <"$work/files"
for d in /usr/lib/velmora /usr/share/velmora /usr/share/doc/velmora; do [ ! -e "$d" ] || left="$left $d"; done
[ -z "$left" ] || fail "left behind:$left"
pass "apt-get remove left no file of the package"

echo "test-package: $passed passed, 0 failed"
