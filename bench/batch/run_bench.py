#!/usr/bin/python3
"""velmora-batch with --jobs 1, 2 and 4 on the same decks, in real time and rendered side by
side: decks per minute, the share of frame positions the recorder filled, and the share a render
stored without waiting.

Builds 8 decks of coloured slides that advance every 2 s (with transitions; --still: without,
which a render skips), converts them to .pptx with a headless office, then runs
build/bin/velmora-batch on them once per job count and way (AVI output at 1280x720, 30 fps, so
that the figures are the recording's own; --format MP4 counts the conversion in). --render-only
leaves the real-time runs out (a long deck's real time is its length).

    cd build && /usr/bin/python3 ../bench/batch/run_bench.py [--jobs 1,2,4] [--decks 8] [--still]

The goals, on two cores (taskset -c 0,1 before the command):
    --jobs 1 --decks 1 --slides 12 --seconds 10 --still --format MP4       at most 10 s rendered
    --jobs 1 --decks 1 --slides 40 --seconds 30 --format MP4 --render-only at most 60 s rendered
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

COLOURS = ["C0392B", "2471A3", "229954", "D68910", "7D3C98", "17A589"]

PAGE = ('<style:style style:name="dp{i}" style:family="drawing-page"><style:drawing-page-properties '
        'draw:background-size="full" draw:fill="solid" draw:fill-color="#{colour}" '
        'presentation:transition-type="automatic" presentation:duration="PT00H{minutes:02d}M{seconds:02d}S"'
        '{transition}/></style:style>')
TRANSITION = ' smil:type="fade" smil:subtype="crossfade" presentation:transition-speed="fast"'


def write_deck(path, slides, seconds, still):
    styles = "".join(PAGE.format(i=i, colour=COLOURS[i % len(COLOURS)], minutes=seconds // 60, seconds=seconds % 60,
                                 transition="" if still else TRANSITION) for i in range(slides))
    pages = "".join('<draw:page draw:name="Slide%d" draw:style-name="dp%d" draw:master-page-name="Default"/>'
                    % (i + 1, i) for i in range(slides))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
                'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
                'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
                'xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" '
                'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" '
                'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:automatic-styles>'
                '<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" '
                'fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm" '
                'fo:page-height="15.75cm"/></style:page-layout>' + styles +
                '</office:automatic-styles><office:master-styles><style:master-page style:name="Default" '
                'style:page-layout-name="PM1"/></office:master-styles><office:body><office:presentation>' +
                pages + '</office:presentation></office:body></office:document>\n')


def make_decks(folder, count, slides, seconds, still):
    flat = []
    for n in range(count):
        path = os.path.join(folder, "deck%02d.fodp" % n)
        write_deck(path, slides, seconds, still)
        flat.append(path)
    profile = os.path.join(folder, ".profile")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                    "--nologo", "--convert-to", "pptx", "--outdir", folder] + flat,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    shutil.rmtree(profile, ignore_errors=True)
    for path in flat:
        os.remove(path)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".pptx"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", default="1,2,4")
    parser.add_argument("--decks", type=int, default=8)
    parser.add_argument("--slides", type=int, default=6)
    parser.add_argument("--seconds", type=int, default=2)
    parser.add_argument("--still", action="store_true", help="slides without transitions")
    parser.add_argument("--format", default="AVI")
    parser.add_argument("--render-only", action="store_true", help="no real-time runs")
    parser.add_argument("--program", default=os.path.join(os.getcwd(), "bin", "velmora-batch"))
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("no %s: run from the build folder, or give --program" % args.program)

    work = tempfile.mkdtemp(prefix="velmora-batch-bench-")
    try:
        os.makedirs(os.path.join(work, "decks"))
        decks = make_decks(os.path.join(work, "decks"), args.decks, args.slides, args.seconds, args.still)
        print("%d decks of %d slides, %d s each, %s; %d cores" % (
            len(decks), args.slides, args.seconds, "still" if args.still else "with transitions",
            len(os.sched_getaffinity(0))))
        print("%-5s | %-32s | %-42s | %s" % ("", "real time", "render", ""))
        print("%-5s | %8s %12s %9s | %8s %12s %9s %9s | %s" % (
            "jobs", "seconds", "decks/min", "filled", "seconds", "decks/min", "filled", "skipped", "render/real"))
        for jobs in [int(j) for j in args.jobs.split(",")]:
            figures = {}
            for way in ("--render",) if args.render_only else ("--real-time", "--render"):
                out = os.path.join(work, "out%d%s" % (jobs, way))
                started = time.monotonic()
                run = subprocess.run([args.program, "--json", way, "--jobs", str(jobs), "--format", args.format, "--size",
                                      "1280x720", "--fps", "30", "--output", out] + decks,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                seconds = time.monotonic() - started
                results = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
                videos = [r for r in results if r["outcome"] == "video"]
                positions = sum(r.get("positions", 0) for r in videos)
                share = lambda key: 100.0 * sum(r.get(key, 0) for r in videos) / positions if positions else 0.0
                figures[way] = (seconds, len(videos) * 60.0 / seconds, share("positions_filled"),
                                share("positions_skipped"), len(videos), len(results))
                shutil.rmtree(out, ignore_errors=True)
            render = figures["--render"]
            real = figures.get("--real-time", (0.0, 0.0, 0.0, 0.0, 0, 0))
            print("%-5d | %8.1f %12.2f %8.1f%% | %8.1f %12.2f %8.1f%% %8.1f%% | %.2fx   (videos: %d/%d, %d/%d)" % (
                jobs, real[0], real[1], real[2], render[0], render[1], render[2], render[3],
                render[1] / real[1] if real[1] else 0.0, real[4], real[5], render[4], render[5]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
