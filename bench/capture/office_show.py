#!/usr/bin/python3
"""Plays a LibreOffice Impress slide show in a window of an exact size, for capture runs, or (with
--save) stores the same deck as .pptx for the container's runs.

Starts its own office instance (private profile, own pipe), builds a deck in memory (slides of
distinct colours that advance after a few seconds, with or without transitions), hides the
office's bars, sizes the document window and starts the windowed show. Prints
"READY <soffice.bin pid>" when the show runs, then waits until a line arrives on stdin (or
stdin closes), ends the show and the office.

Needs the system python with the uno module (python3-uno, part of the office packages).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

COLOURS = [0xC0392B, 0x2471A3, 0x229954, 0xD68910, 0x7D3C98, 0x17A589, 0xCB4335, 0x2E4053]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, deadline):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe
    while True:
        try:
            return resolver.resolve(url)
        except NoConnectException:
            if time.time() > deadline:
                raise
            time.sleep(0.05)


def office_pid(pipe):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read().split(b"\0")
        except OSError:
            continue
        if cmd and cmd[0].endswith(b"soffice.bin") and any(pipe.encode() in a for a in cmd):
            return int(entry)
    return 0


def build_deck(doc, slides, transitions, seconds):
    pages = doc.DrawPages
    while pages.Count < slides:
        pages.insertNewByIndex(pages.Count - 1)
    fade = uno.getConstantByName("com.sun.star.animations.TransitionType.FADE")
    crossfade = uno.getConstantByName("com.sun.star.animations.TransitionSubType.CROSSFADE")
    push = uno.getConstantByName("com.sun.star.animations.TransitionType.PUSHWIPE")
    from_left = uno.getConstantByName("com.sun.star.animations.TransitionSubType.FROMLEFT")
    iris = uno.getConstantByName("com.sun.star.animations.TransitionType.IRISWIPE")
    rectangle = uno.getConstantByName("com.sun.star.animations.TransitionSubType.RECTANGLE")
    kinds = [(fade, crossfade), (push, from_left), (iris, rectangle)]
    medium = uno.Enum("com.sun.star.presentation.AnimationSpeed", "MEDIUM")
    for i in range(slides):
        page = pages.getByIndex(i)
        width, height = page.Width, page.Height
        box = doc.createInstance("com.sun.star.drawing.RectangleShape")
        page.add(box)
        box.Position = uno.createUnoStruct("com.sun.star.awt.Point", 0, 0)
        box.Size = uno.createUnoStruct("com.sun.star.awt.Size", width, height)
        box.FillColor = COLOURS[i % len(COLOURS)]
        box.LineStyle = uno.Enum("com.sun.star.drawing.LineStyle", "NONE")
        text = doc.createInstance("com.sun.star.drawing.TextShape")
        page.add(text)
        text.Position = uno.createUnoStruct("com.sun.star.awt.Point", width // 10, height // 3)
        text.Size = uno.createUnoStruct("com.sun.star.awt.Size", width * 8 // 10, height // 3)
        text.String = "Slide %d" % (i + 1)
        text.CharHeight = 60
        text.CharColor = 0xFFFFFF
        page.Change = 1
        page.Duration = int(seconds)
        page.HighResDuration = float(seconds)
        if transitions:
            kind, subtype = kinds[i % len(kinds)]
            page.TransitionType = kind
            page.TransitionSubtype = subtype
            page.Speed = medium
            try:
                page.TransitionDuration = 2.0   # most of each slide's time is transition
            except Exception:
                pass
        else:
            page.TransitionType = 0
            page.TransitionSubtype = 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--height", type=int, required=True)
    parser.add_argument("--x", type=int, default=0)
    parser.add_argument("--y", type=int, default=0)
    parser.add_argument("--slides", type=int, default=6)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--no-transitions", action="store_true")
    parser.add_argument("--endless", action="store_true")
    parser.add_argument("--save", help="store the deck as .pptx at this path and end, without a show")
    args = parser.parse_args()

    profile = tempfile.mkdtemp(prefix="velmora-office-")
    pipe = "velmora_show_%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + profile, "--invisible", "--norestore", "--nologo",
         "--nodefault", "--nolockcheck", "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        context = connect(pipe, time.time() + 60)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        doc = desktop.loadComponentFromURL("private:factory/simpress", "_blank", 0,
                                           (prop("Hidden", False),))
        build_deck(doc, args.slides, not args.no_transitions, args.seconds)
        if args.save:
            doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(args.save)),
                           (prop("FilterName", "Impress MS PowerPoint 2007 XML"),))
            doc.close(True)
            try:
                desktop.terminate()
            except Exception:
                pass
            print("SAVED %s" % args.save, flush=True)
            return 0
        frame = doc.CurrentController.Frame
        frame.LayoutManager.setVisible(False)
        window = frame.ContainerWindow
        window.IsMaximized = False
        window.setPosSize(args.x, args.y, args.width, args.height, 15)
        presentation = doc.Presentation
        presentation.IsFullScreen = False
        presentation.IsEndless = args.endless
        presentation.IsMouseVisible = False
        presentation.start()
        deadline = time.time() + 60
        controller = None
        while time.time() < deadline:
            controller = presentation.Controller
            if controller is not None and controller.isRunning():
                break
            time.sleep(0.05)
        else:
            print("FAILED the show did not start", flush=True)
            return 1
        time.sleep(0.5)
        window.setPosSize(args.x, args.y, args.width, args.height, 15)
        print("READY %d" % office_pid(pipe), flush=True)
        sys.stdin.readline()
        try:
            presentation.end()
            doc.close(True)
        except Exception:
            pass
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            office.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pid = office_pid(pipe)
            if pid:
                os.kill(pid, 9)
            office.kill()
            office.wait()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
