#!/usr/bin/python3
"""Capture benchmark: the recorder against ffmpeg's x11grab on a real LibreOffice show.

For each size (1280x720, 1920x1080) and each deck (slides with transitions, still slides), all
slides advancing after 3 s: plays the show on a private Xvfb with openbox, records it for the
given time at the given frame rate with the recorder (velmora_capture_bench: capture thread,
frame capture loop, AVI writer, default compressor MPEG-4 at quality 80 = qscale 2, a key frame
every frame), then records the same region with ffmpeg's x11grab and the same codec settings
(mpeg4 -q:v 2 -g 1, 2 threads, no cursor). Office, recorder and ffmpeg run pinned to the same
two cores; the X server is not pinned.

Reported per run:
  written: frame positions written / positions covered. For the recorder, a frame handed to the
           writer counts (an unchanged frame is stored as a repeat); a position skipped because
           a pass came late does not. For ffmpeg: pictures stored / positions of its stream.
  cpu/s:   CPU seconds of the recorder process (or of ffmpeg) per recorded second.
  office/s: CPU seconds of soffice.bin per recorded second during that recording.

Usage: run_bench.py [--seconds 60] [--fps 30] [--cores 0,1] [--bench PATH] [--out DIR]
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def start_display(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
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
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return display, env, xvfb, wm


def cpu_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def run_measured(args, env):
    """Runs a child; returns (stdout, CPU seconds of the child)."""
    child = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = child.communicate()
    # communicate() reaped the child; its rusage is in RUSAGE_CHILDREN deltas, taken by the caller
    return child.returncode, out, err


def children_cpu():
    import resource
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=nb_frames,nb_read_packets", "-of", "default=nw=1", path],
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    def number(key):
        try:
            return int(values.get(key, "0"))
        except ValueError:
            return 0
    return number("nb_frames"), number("nb_read_packets")


def one_case(width, height, deck, options, env, out_dir):
    taskset = ["taskset", "-c", options.cores]
    show_args = taskset + ["/usr/bin/python3", os.path.join(HERE, "office_show.py"), "--width", str(width),
                           "--height", str(height), "--endless", "--slides", "6", "--seconds", "3"]
    if deck == "still":
        show_args.append("--no-transitions")
    show = subprocess.Popen(show_args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = show.stdout.readline().strip()
    if not line.startswith("READY"):
        print("show did not start:", line, file=sys.stderr)
        show.kill()
        return None
    office_pid = int(line.split()[1])
    time.sleep(2.0)
    label = "%dx%d-%s" % (width, height, deck)
    results = {}

    # The recorder (and, with --sound, the recorder taking sound too).
    for who, sound in [("velmora", "0")] + ([("velmora+sound", "1")] if options.sound else []):
        code, out, err = run_measured(taskset + [options.bench, "--out", out_dir, "--label", label + "-" + who,
                                                 "--seconds", str(options.seconds), "--fps", str(options.fps),
                                                 "--show-class", "libreoffice-impress", "--office-pid",
                                                 str(office_pid), "--sound", sound], env)
        match = re.search(r"RESULT .*", out)
        if code != 0 or not match:
            print("recorder run failed:", out, err, file=sys.stderr)
            break
        fields = dict(item.split("=", 1) for item in match.group(0).split()[1:])
        results[who] = {
            "written": int(fields["frames"]), "positions": int(fields["positions"]),
            "cpu": float(fields["cpu_per_s"]), "office": float(fields["office_cpu_per_s"]),
        }
    else:
        rect = [int(v) for v in fields["rect"].split(",")]
        time.sleep(1.0)

        # ffmpeg's x11grab, same region, same codec settings.
        path = os.path.join(out_dir, "ffmpeg-%s.avi" % label)
        before_children, office_before = children_cpu(), cpu_of(office_pid)
        start = time.time()
        code, _, err = run_measured(taskset + [
            "ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0", "-framerate",
            str(options.fps), "-video_size", "%dx%d" % (rect[2], rect[3]), "-i",
            "%s+%d,%d" % (env["DISPLAY"], rect[0], rect[1]), "-t", str(options.seconds), "-c:v", "mpeg4",
            "-q:v", "2", "-g", "1", "-threads", "2", "-fps_mode", "vfr", path], env)
        wall = time.time() - start
        cpu = children_cpu() - before_children
        office = cpu_of(office_pid) - office_before
        frames, packets = probe(path)
        positions = max(frames, int(options.seconds * options.fps))
        results["ffmpeg"] = {"written": packets, "positions": positions, "cpu": cpu / options.seconds,
                             "office": office / wall}
        if code != 0:
            print("ffmpeg failed:", err, file=sys.stderr)

    show.stdin.write("stop\n")
    show.stdin.flush()
    try:
        show.wait(timeout=30)
    except subprocess.TimeoutExpired:
        show.kill()
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--bench", default=os.path.join(os.getcwd(), "bin", "velmora_capture_bench"))
    parser.add_argument("--out", default=None)
    parser.add_argument("--sizes", default="1280x720,1920x1080")
    parser.add_argument("--decks", default="transitions,still")
    parser.add_argument("--sound", action="store_true", help="also record with sound from a private null sink")
    options = parser.parse_args()
    if not os.path.exists(options.bench):
        print("velmora_capture_bench not found (run from the build folder or pass --bench)", file=sys.stderr)
        return 2
    out_dir = options.out or tempfile.mkdtemp(prefix="velmora-capture-bench-")
    os.makedirs(out_dir, exist_ok=True)
    display, env, xvfb, wm = start_display("2560x1600x24")
    table = []
    try:
        for size in options.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            for deck in options.decks.split(","):
                results = one_case(width, height, deck, options, env, out_dir)
                if not results:
                    continue
                for who, r in results.items():
                    table.append((size, deck, who, r))
                    print("%-9s %-11s %-7s written %4d/%4d (%5.1f %%)  cpu/s %.3f  office/s %.3f" % (
                        size, deck, who, r["written"], r["positions"],
                        100.0 * r["written"] / max(1, r["positions"]), r["cpu"], r["office"]), flush=True)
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
