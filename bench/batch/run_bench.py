#!/usr/bin/python3
"""velmora-batch with --jobs 1, 2 and 4 on the same decks: decks per minute, and the share of
frame positions the recorder filled.

Builds 8 decks of coloured slides that advance every 2 s (with transitions), converts them to
.pptx with a headless office, then runs build/bin/velmora-batch on them once per job count
(AVI output at 1280x720, 30 fps, so that the figures are the recording's own).

    cd build && /usr/bin/python3 ../bench/batch/run_bench.py [--jobs 1,2,4] [--decks 8]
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
        'presentation:transition-type="automatic" presentation:duration="PT00H00M{seconds:02d}S" '
        'smil:type="fade" smil:subtype="crossfade" presentation:transition-speed="fast"/></style:style>')


def write_deck(path, slides, seconds):
    styles = "".join(PAGE.format(i=i, colour=COLOURS[i % len(COLOURS)], seconds=seconds) for i in range(slides))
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


def make_decks(folder, count, slides, seconds):
    flat = []
    for n in range(count):
        path = os.path.join(folder, "deck%02d.fodp" % n)
        write_deck(path, slides, seconds)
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
    parser.add_argument("--program", default=os.path.join(os.getcwd(), "bin", "velmora-batch"))
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("no %s: run from the build folder, or give --program" % args.program)

    work = tempfile.mkdtemp(prefix="velmora-batch-bench-")
    try:
        os.makedirs(os.path.join(work, "decks"))
        decks = make_decks(os.path.join(work, "decks"), args.decks, args.slides, args.seconds)
        print("%d decks of %d slides, %d s each; %d cores" % (len(decks), args.slides, args.seconds, len(os.sched_getaffinity(0))))
        print("%-5s %12s %14s %10s" % ("jobs", "seconds", "decks/minute", "filled"))
        base = None
        for jobs in [int(j) for j in args.jobs.split(",")]:
            out = os.path.join(work, "out%d" % jobs)
            started = time.monotonic()
            run = subprocess.run([args.program, "--json", "--jobs", str(jobs), "--format", "AVI", "--size",
                                  "1280x720", "--fps", "30", "--output", out] + decks,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            seconds = time.monotonic() - started
            results = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
            videos = [r for r in results if r["outcome"] == "video"]
            filled = sum(r.get("positions_filled", 0) for r in videos)
            positions = sum(r.get("positions", 0) for r in videos)
            per_minute = len(videos) * 60.0 / seconds
            base = base or per_minute
            print("%-5d %12.1f %14.2f %9.1f%%   (%.2fx, %d of %d decks made a video)" % (
                jobs, seconds, per_minute, 100.0 * filled / positions if positions else 0.0, per_minute / base,
                len(videos), len(results)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
