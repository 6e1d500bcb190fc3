#!/usr/bin/python3
"""Plays a video in headless Chromium for a while, then saves a screenshot of the page.

Usage: PlayInBrowser.py VIDEO SECONDS WIDTH HEIGHT SCREENSHOT.png PROFILE_FOLDER

Chromium is driven through its DevTools protocol on a pipe (fds 3 and 4, messages ended by
NUL): a page holding only the video, filling the window, plays it muted; once the video's own
clock has passed SECONDS it is paused and the page is captured. Prints the video's time and
ready state, and exits 1 when it did not play that far within a minute.
"""
import base64, fcntl, json, os, subprocess, sys, time

video, seconds, width, height, shot, profile = sys.argv[1:7]


def above_four(fd):
    """The descriptor moved to 10 or above, clear of the 3 and 4 it is copied to."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return moved


to_browser_r, to_browser_w = map(above_four, os.pipe())
from_browser_r, from_browser_w = map(above_four, os.pipe())
os.set_inheritable(to_browser_r, True)
os.set_inheritable(from_browser_w, True)
# The browser reads fd 3 and writes fd 4.
browser = subprocess.Popen(
    ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--mute-audio", "--no-first-run",
     "--autoplay-policy=no-user-gesture-required", "--remote-debugging-pipe",
     "--user-data-dir=" + profile, "--window-size=%s,%s" % (width, height), "about:blank"],
    pass_fds=(3, 4), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    preexec_fn=lambda: (os.dup2(to_browser_r, 3), os.dup2(from_browser_w, 4)))
os.close(to_browser_r)
os.close(from_browser_w)
reader = os.fdopen(from_browser_r, "rb")
pending = b""
next_id = 0
events = []   # the names of the events that came, in order


def receive():
    global pending
    while b"\0" not in pending:
        chunk = reader.read1(65536)
        if not chunk:
            raise SystemExit("the browser ended")
        pending += chunk
    text, pending = pending.split(b"\0", 1)
    message = json.loads(text)
    if "method" in message:
        events.append(message["method"])
    return message


def call(method, params=None, session=None):
    global next_id
    next_id += 1
    message = {"id": next_id, "method": method, "params": params or {}}
    if session:
        message["sessionId"] = session
    os.write(to_browser_w, json.dumps(message).encode() + b"\0")
    while True:
        answer = receive()
        if answer.get("id") == next_id:
            if "error" in answer:
                raise SystemExit("%s: %s" % (method, answer["error"]))
            return answer["result"]


def wait_for_event(name):
    """Until the browser has sent the event (it may have come already, during a call)."""
    while name not in events:
        receive()


try:
    target = call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    call("Page.enable", session=session)
    page = ("<!DOCTYPE html><html><body style='margin:0;background:#000;overflow:hidden'>"
            "<video id='v' muted playsinline src='file://%s' "
            "style='position:fixed;left:0;top:0;width:100vw;height:100vh;object-fit:fill'></video>"
            "</body></html>") % video
    page_file = os.path.join(profile, "page.html")
    with open(page_file, "w") as f:
        f.write(page)
    events.clear()
    call("Page.navigate", {"url": "file://" + page_file}, session)
    # The answer to navigate comes before the page has loaded; a script run then finds no video.
    wait_for_event("Page.loadEventFired")
    for _ in range(100):
        found = call("Runtime.evaluate", {"expression": "!!document.getElementById('v')", "returnByValue": True},
                     session)
        if found["result"].get("value") is True:
            break
        time.sleep(0.1)
    script = """new Promise(done => {
        const v = document.getElementById('v');
        const finish = () => done(JSON.stringify({time: v.currentTime, ready: v.readyState,
                                                  error: v.error ? v.error.code : 0}));
        const wait = () => { if (v.currentTime >= %s) { v.pause(); setTimeout(finish, 200); } };
        v.addEventListener('timeupdate', wait);
        v.addEventListener('error', finish);
        setTimeout(finish, 60000);
        v.play().catch(finish);
    })""" % seconds
    result = call("Runtime.evaluate", {"expression": script, "awaitPromise": True, "returnByValue": True}, session)
    if "exceptionDetails" in result:
        raise SystemExit("the page's script failed: %s" % json.dumps(result["exceptionDetails"]))
    state = json.loads(result["result"]["value"])
    print(json.dumps(state))
    image = call("Page.captureScreenshot", {"format": "png"}, session)["data"]
    with open(shot, "wb") as f:
        f.write(base64.b64decode(image))
    sys.exit(0 if state["time"] >= float(seconds) and not state["error"] else 1)
finally:
    try:
        call("Browser.close")
    except SystemExit:
        pass
    try:
        browser.wait(timeout=20)
    except subprocess.TimeoutExpired:
        browser.kill()
        browser.wait()
