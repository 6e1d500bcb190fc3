#!/usr/bin/python3
"""Capture benchmark: the recorder in the slide show container against ffmpeg's x11grab.

For each size and each deck (slides with transitions of 2 s, still slides), every slide
advancing after 3 s: plays the deck in the program's slide show container (the office's show
embedded, mode "own timings") on a private Xvfb with openbox, and
  - records it with the real recorder (velmora_capture_bench: capture thread, frame capture
    loop, AVI writer, default compressor MPEG-4 at quality 80 = qscale 2, a key frame every
    frame), from Play to the end of the show;
  - plays it once more in a fresh container without the recorder while ffmpeg's x11grab records
    the container's capture rectangle with the same codec settings (mpeg4 -q:v 2 -g 1, 2 threads,
    no cursor).
Office, container, recorder and ffmpeg run pinned to the same cores (taskset); the X server is
not pinned. A size larger than the display is reduced by the container, as in the program.

Reported per run:
  filled:   frame positions filled / positions covered. For the recorder, a frame handed to the
            writer counts (an unchanged frame is stored as a repeat); a position skipped because
            a pass came late does not. For ffmpeg: pictures stored / positions of its time.
  cpu/s:    CPU seconds per recorded second of this program's process (container and recorder),
            or of ffmpeg.
  office/s: CPU seconds of the office per recorded second during that run.
  container/s (x11grab rows): this program's process during ffmpeg's run, the container alone.

Usage: run_bench.py [--seconds 60] [--fps 30] [--cores 0,1] [--bench PATH] [--out DIR]
                    [--sizes 1280x720,1920x1080] [--decks transitions,still] [--display 2560x1600]
                    [--sound]
"""

import argparse
import math
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SLIDE_SECONDS = 3


def start_display(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp",
                             "+extension", "MIT-SHM", "-noreset"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 20
    while time.time() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            c = os.read(read_end, 1)
            if not c or c == b"\n":
                break
            number += c
    os.close(read_end)
    display = ":" + number.decode()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "xcb"
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return display, env, xvfb, wm


def build_deck(path, deck, slides, env):
    args = ["/usr/bin/python3", os.path.join(HERE, "office_show.py"), "--width", "640", "--height", "480",
            "--slides", str(slides), "--seconds", str(SLIDE_SECONDS), "--save", path]
    if deck == "still":
        args.append("--no-transitions")
    out = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if not out.stdout.startswith("SAVED") or not os.path.exists(path):
        sys.exit("the %s deck was not made: %s %s" % (deck, out.stdout, out.stderr))


def run_bench(options, env, args):
    child = subprocess.run(["taskset", "-c", options.cores, options.bench] + args, env=env,
                           capture_output=True, text=True, timeout=1800)
    match = re.search(r"RESULT .*", child.stdout)
    if child.returncode != 0 or not match:
        print("run failed (%s): %s %s" % (" ".join(args), child.stdout[-2000:], child.stderr[-2000:]), file=sys.stderr)
        return None
    return dict(item.split("=", 1) for item in match.group(0).split()[1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--bench", default=os.path.join(os.getcwd(), "bin", "velmora_capture_bench"))
    parser.add_argument("--out", default=None)
    parser.add_argument("--sizes", default="1280x720,1920x1080")
    parser.add_argument("--decks", default="transitions,still")
    parser.add_argument("--display", default="2560x1600")
    parser.add_argument("--sound", action="store_true", help="also record with sound from a private null sink")
    parser.add_argument("--no-x11grab", action="store_true", help="the recorder only")
    options = parser.parse_args()
    if not os.path.exists(options.bench):
        print("velmora_capture_bench not found (run from the build folder or pass --bench)", file=sys.stderr)
        return 2
    out_dir = options.out or tempfile.mkdtemp(prefix="velmora-capture-bench-")
    os.makedirs(out_dir, exist_ok=True)
    display, env, xvfb, wm = start_display(options.display)
    print("capture benchmark: display %s, cores %s, %d fps, load %s" % (
        options.display, options.cores, options.fps, " ".join(open("/proc/loadavg").read().split()[:3])), flush=True)
    slides = max(2, int(math.ceil(options.seconds / SLIDE_SECONDS)))
    try:
        decks = {}
        for deck in options.decks.split(","):
            decks[deck] = os.path.join(out_dir, "%s.pptx" % deck)
            build_deck(decks[deck], deck, slides, env)
        for size in options.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            for deck in options.decks.split(","):
                label = "%s-%s" % (size, deck)
                common = ["--deck", decks[deck], "--out", out_dir, "--label", label, "--width", str(width),
                          "--height", str(height), "--fps", str(options.fps)]
                rows = []
                for who, sound in [("velmora", "0")] + ([("velmora+sound", "1")] if options.sound else []):
                    r = run_bench(options, env, common + ["--grabber", "velmora", "--sound", sound])
                    if r:
                        rows.append(r)
                if not options.no_x11grab:
                    r = run_bench(options, env, common + ["--grabber", "x11grab"])
                    if r:
                        rows.append(r)
                grab = next((r for r in rows if r["who"] == "x11grab"), None)
                for r in rows:
                    shown = r.get("size") or "x".join(r["rect"].split(",")[2:])
                    line = "%-9s %-11s %-13s %-9s filled %4s/%4s (%5s %%)  cpu/s %s  office/s %s" % (
                        size, deck, r["who"], shown, r["filled"], r["positions"], r["share"], r["cpu_per_s"],
                        r["office_cpu_per_s"])
                    if r["who"] == "x11grab":
                        line += "  container/s %s" % r["container_cpu_per_s"]
                    elif grab and float(grab["cpu_per_s"]) > 0:
                        line += "  (cpu %.2f of x11grab's)" % (float(r["cpu_per_s"]) / float(grab["cpu_per_s"]))
                    print(line, flush=True)
        print("load after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]), flush=True)
    finally:
        wm.terminate()
        xvfb.terminate()
        wm.wait()
        xvfb.wait()
        if not options.out:
            shutil.rmtree(out_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
