#!/usr/bin/env bash
# The performance report: runs, one after the other on this machine, the benchmarks under bench/
# and prints the figures side by side with their goals. Takes about 25 minutes (the sound drift
# alone takes ten). Every benchmark's whole output is kept in the log folder.
#
#   bench/report/run_report.sh [--build <build dir>] [--log <folder>] [--cores 0,1] [--cores4 0,1,2,3] [--quick]
#
# --cores4: the four cores of the 3840x2160 capture run.
# --quick: 20 s captures and a 1 minute drift, for a look at the figures' shape only.
set -uo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build" log="" cores="0,1" cores4="0,1,2,3" quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(readlink -f "$2"); shift 2 ;;
    --log) log=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --cores4) cores4=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    *) echo "run_report.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$log" ] || log="$build/bench-report-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$log"
capture_seconds=60 drift_minutes=10
[ $quick = 1 ] && { capture_seconds=20; drift_minutes=1; }

# A benchmark's program, wherever its CMake target puts it.
find_bench() {
  local name=$1 path
  for path in "$build/bin/$name" "$build/bench/$name" $(find "$build/bench" -maxdepth 3 -type f -name "$name" 2>/dev/null); do
    [ -x "$path" ] && { echo "$path"; return 0; }
  done
  return 1
}
# run <title> <log name> <command...>: the command's output goes to the log file, and its
# status is kept; a missing program is reported, not fatal.
section() { printf '\n== %s\n' "$1"; }
run() {
  local name=$1; shift
  printf '(%s) ' "$*" > "$log/$name.cmd"
  "$@" > "$log/$name.log" 2>&1
  local status=$?
  [ $status = 0 ] || echo "  (exit status $status; see $log/$name.log)"
  return $status
}

echo "Velmora performance report, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "benchmarks pinned to cores $cores; whole outputs in $log"

section "Capture: a real show in the slide show container at 30 fps, ${capture_seconds} s of slides, recorder beside ffmpeg's x11grab on the same show (goal: >= 99 % filled at 1920x1080 with transitions; CPU at most half of x11grab's, a tenth on still slides)"
if bench=$(find_bench velmora_capture_bench); then
  (cd "$build" && run capture /usr/bin/python3 "$top/bench/capture/run_bench.py" --seconds "$capture_seconds" --fps 30 \
     --cores "$cores" --bench "$bench" --sizes 1280x720,1920x1080 --decks transitions,still)
  grep -E 'filled|load' "$log/capture.log" | sed 's/^/  /'
else echo "  velmora_capture_bench not built"; fi

section "Capture on a 3840x2160 desktop at its default size, 4 cores (goal: >= 95 % filled)"
if bench=$(find_bench velmora_capture_bench); then
  (cd "$build" && run capture-uhd /usr/bin/python3 "$top/bench/capture/run_bench.py" --seconds "$capture_seconds" --fps 30 \
     --cores "$cores4" --bench "$bench" --display 3840x2160 --sizes 3840x2160 --decks transitions,still)
  grep -E 'filled|load' "$log/capture-uhd.log" | sed 's/^/  /'
else echo "  velmora_capture_bench not built"; fi

section "Merge: 10 min of 1280x720 with its sound, beside a copy of the same bytes (goal: at most 1.5 times the copy)"
if bench=$(find_bench velmora_merge_bench); then
  run merge taskset -c "$cores" "$bench"
  grep -v "^$" "$log/merge.log" | sed "s/^/  /"
else echo "  velmora_merge_bench not built"; fi

section "Stop to the finished MP4, beside ffmpeg alone on the same saved recording (goal: at most 1.1 times)"
if bench=$(find_bench bench_convert_stop_to_mp4); then
  run convert taskset -c "$cores" "$bench" 60 15
  grep -Ei 'Stop to|of which|alone|ratio' "$log/convert.log" | sed 's/^/  /'
else echo "  bench_convert_stop_to_mp4 not built"; fi

section "Sound against picture after ${drift_minutes} min (null sink, 25 fps; goal: under one frame, 40 ms)"
if bench=$(find_bench velmora_sound_drift_bench); then
  run drift "$bench" --minutes "$drift_minutes" --fps 25
  tail -n 14 "$log/drift.log" | sed 's/^/  /'
else echo "  velmora_sound_drift_bench not built"; fi

section "Finish to the first slide on screen, beside the office's own start and load (goal: at most 0.3 s over)"
if bench=$(find_bench bench_slideshow_start); then
  run slideshow taskset -c "$cores" "$bench" 5
  grep -Ei 'median|slide show' "$log/slideshow.log" | sed 's/^/  /'
else echo "  bench_slideshow_start not built"; fi
