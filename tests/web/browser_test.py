#!/usr/bin/env python3
"""The browser test: the built page (build/web) served by the highscore service on loopback,
played in Debian's headless Chromium (software WebGL2) at a phone's size, driven over the
DevTools protocol. It checks the first frame (a screenshot with the sky's colours, kept as
docs/screenshots/web_phone.png), a touch sequence that taps Start, holds and releases (the
character jumps), a death whose score the service's top list then shows, progress that survives
a reload and a closed tab, that a hidden or unfocused page pauses the game, that a lost GL
context comes back drawing the same world, and that the game starts offline after a visit
(service worker). Figures (first frame, commit-to-IndexedDB delay,
frame time) are printed, never asserted on.

Usage: browser_test.py --service PATH/velmora-highscore [--page build/web] [--screenshot FILE]
"""
import argparse
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cdp import Browser  # noqa: E402
from png import pixel, read_png  # noqa: E402
from service import start_service  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
WIDTH, HEIGHT, SCALE = 844, 390, 3
# Where the game's buttons sit on a 844 x 390 landscape screen (CSS pixels), as laid out by the
# scene's interface: Start at the bottom right, the BEST bar at the top right.
START_BUTTON = (693, 347)
PLAY_AREA = (422, 200)
BEST_BAR = (742, 42)


class Checks:
    def __init__(self):
        self.passed, self.failed, self.figures = [], [], {}

    def run(self, name, fn):
        print(f"web: {name} ...", flush=True)
        try:
            fn()
            self.passed.append(name)
            print(f"web: {name}: ok", flush=True)
        except Exception:  # noqa: BLE001 - a check's failure is reported, the others still run
            self.failed.append(name)
            print(f"web: {name}: FAILED\n{traceback.format_exc()}", flush=True)


def report(page):
    return page.eval("Module.velmoraReport()")


def wait_frames(page, count, timeout=60):
    start = page.eval("Module.velmoraFrames()")
    page.wait_for(f"Module.velmoraFrames() >= {start + count}", timeout)


def open_game(browser, url, checks=None):
    page = browser.new_page()
    page.phone(WIDTH, HEIGHT, SCALE)
    page.go(url)
    # performance.now() counts from the start of the page load.
    first = page.wait_for("window.Module && Module._velmora_frames && Module.velmoraFrames() > 0 "
                          "? performance.now() : 0", timeout=60, step=0.02)
    if checks is not None:
        checks.figures.setdefault("first_frame_ms", round(first))
    return page


def tap(page, x, y, finger=0):
    page.touch("touchStart", [(x, y, finger)])
    wait_frames(page, 3)
    page.touch("touchEnd", [])
    wait_frames(page, 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--page", default=str(ROOT / "build" / "web"))
    parser.add_argument("--screenshot", default=str(ROOT / "docs" / "screenshots" / "web_phone.png"))
    args = parser.parse_args()

    # A test stopped from outside still closes its browser and service (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    checks = Checks()
    data = tempfile.mkdtemp(prefix="velmora-web-test-")
    service = start_service(args.service, args.page, data)
    browser = Browser()
    base = service.url
    state = {}
    try:
        def first_frame():
            # Fixed time steps: the game advances by frames, whatever speed the machine draws them at.
            page = open_game(browser, base + "/?seed=11&frameTime=0.016666668", checks)
            state["page"] = page
            # The tap-to-play screen covers the game until the first tap.
            assert page.eval("!document.getElementById('tap').classList.contains('hidden')")
            x, y = page.eval("(() => { const r = document.getElementById('play').getBoundingClientRect();"
                             " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            tap(page, x, y)
            page.wait_for("document.getElementById('tap').classList.contains('hidden')")
            # The tap unlocked the sound.
            page.wait_for("Object.values(AL.contexts).every(c => c.audioCtx.state === 'running')", 10)
            wait_frames(page, 30)
            shot = pathlib.Path(args.screenshot)
            shot.parent.mkdir(parents=True, exist_ok=True)
            page.screenshot(str(shot))
            assert_drawn_frame(read_png(str(shot)))

        def assert_drawn_frame(image):
            assert image[0] == WIDTH * SCALE and image[1] == HEIGHT * SCALE, image[:2]
            # The sky: blue above the town, across the top fifth of the picture.
            sky = 0
            samples = [(x, y) for x in range(0, image[0], image[0] // 40)
                       for y in range(0, image[1] // 5, image[1] // 40)]
            for (x, y) in samples:
                r, g, b = pixel(image, x, y)
                if b > 150 and b > r + 25 and b >= g:
                    sky += 1
            assert sky > len(samples) // 2, f"only {sky} of {len(samples)} samples are sky-blue"
            # The world in front of it: the town and the ground fill the middle band, so most of
            # it is not sky (a frame whose meshes failed to draw shows sky there).
            band = [(x, y) for x in range(0, image[0], image[0] // 40)
                    for y in range(image[1] * 2 // 5, image[1] * 3 // 4, image[1] // 40)]
            blue = sum(1 for (x, y) in band if (lambda p: p[2] > 150 and p[2] > p[0] + 25)(pixel(image, x, y)))
            assert blue < len(band) // 2, f"{blue} of {len(band)} samples of the world band are sky"
            # A drawn frame, not one colour: the town and the buttons are there too.
            colours = {pixel(image, x, y) for x in range(0, image[0], 37) for y in range(0, image[1], 37)}
            assert len(colours) > 200, f"{len(colours)} colours"

        def touch_start_hold_release():
            page = state["page"]
            assert report(page)["state"] in ("Start", "Menu", "MenuWorld"), report(page)
            tap(page, *START_BUTTON)
            page.wait_for("Module.velmoraReport().state === 'Play'", 60)
            assert report(page).get("jumps", 0) == 0
            # The character runs in first (a release then is ignored); it is on the track within
            # about a second, before the first obstacle.
            wait_frames(page, 60, timeout=120)
            for attempt in range(3):
                page.touch("touchStart", [(*PLAY_AREA, 1)])
                wait_frames(page, 30, timeout=120)  # half a second of game time held
                page.touch("touchEnd", [])
                wait_frames(page, 10, timeout=120)
                if report(page).get("jumps", 0) >= 1:
                    break
                assert report(page)["state"] == "Play", report(page)
            checks.figures["jump_after_holds"] = attempt + 1
            assert report(page).get("jumps", 0) >= 1, report(page)

        def phone_keyboard_types_a_name():
            page = state["page"]
            # No more jumps: the run ends at the next obstacle, on the game-over screen.
            page.wait_for("Module.velmoraReport().state === 'Menu'", 120, step=0.2)
            assert not page.eval("velmoraTyping.focused()")
            # The BEST bar (top right) opens the name panel; the page's text input then holds the
            # focus, which is what brings up a phone's keyboard.
            tap(page, *BEST_BAR)
            page.wait_for("velmoraTyping.focused()", 10)
            assert page.eval("document.activeElement.id") == "typing"
            # What the keyboard types (text inserted as an on-screen keyboard does, then a
            # backspace) edits the game's field.
            page.send("Input.insertText", {"text": "Zedd"})
            page.wait_for("Module.velmoraFieldText() === 'Zedd'", 10)
            for kind in ("rawKeyDown", "keyUp"):
                page.send("Input.dispatchKeyEvent", {"type": kind, "key": "Backspace",
                                                     "code": "Backspace", "windowsVirtualKeyCode": 8})
            page.wait_for("Module.velmoraFieldText() === 'Zed'", 10)
            # A key of the game typed into the field is text, not the game's key.
            page.send("Input.insertText", {"text": " r"})
            page.wait_for("Module.velmoraFieldText() === 'Zed r'", 10)
            assert report(page)["state"] == "Menu", report(page)
            # Escape closes the panel and the page's input gives the focus back.
            for kind in ("rawKeyDown", "keyUp"):
                page.send("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape",
                                                     "windowsVirtualKeyCode": 27})
            page.wait_for("!velmoraTyping.focused() && !velmoraTyping.wanted()", 10)

        def death_uploads_score():
            page = state["page"]
            page.close()
            # A seeded run of the built-in player on fixed time steps: it collects a coin and
            # dies with a score (as the same run does natively in 900 frames).
            page = open_game(browser, base + "/?seed=1&tap=0&autoplay=1&frameTime=0.016666668")
            state["page"] = page
            page.wait_for("Module.velmoraReport().deaths >= 1", 900, step=0.5)
            r = report(page)
            state["after_death"] = r
            assert r["best_score"] > 0, r
            # The upload goes out after the death; the service then lists the score.
            deadline = time.monotonic() + 20
            found = False
            while time.monotonic() < deadline and not found:
                for world in (100, 200, 300, 400, 500):
                    body = urllib.request.urlopen(
                        f"{base}/vantor/highscore/index.php?highscore=true&hash=0&world={world}",
                        timeout=5).read().decode()
                    if any(line.split()[-1] == str(r["best_score"]) for line in body.splitlines() if line):
                        found = True
                time.sleep(0.2)
            assert found, f"score {r['best_score']} not on any top list"

        def progress_survives_reload_and_closed_tab():
            page = state["page"]
            page.wait_for("window.velmoraStore && velmoraStore.durable", 10)
            r = report(page)
            store = page.eval("({last: velmoraStore.lastDelayMs, max: velmoraStore.maxDelayMs,"
                              " commits: velmoraStore.commits, writes: velmoraStore.writes,"
                              " delays: velmoraStore.delays})")
            delays = sorted(store["delays"])
            checks.figures["commit_to_indexeddb_ms"] = {
                "median": round(delays[len(delays) // 2], 1), "max": round(store["max"], 1),
                "commits": store["commits"], "writes": store["writes"]}
            assert r["wallet"] > 0 or r["best_score"] > 0, r
            page.go(base + "/?seed=6&tap=0")
            page.wait_for("window.Module && Module._velmora_frames && Module.velmoraFrames() > 2", 60)
            again = report(page)
            assert again["wallet"] == r["wallet"] and again["best_score"] == r["best_score"], (r, again)
            page.close()
            page = open_game(browser, base + "/?seed=7&tap=0")
            state["page"] = page
            again = report(page)
            assert again["wallet"] == r["wallet"] and again["best_score"] == r["best_score"], (r, again)

        def hidden_or_unfocused_page_pauses():
            page = state["page"]
            wait_frames(page, 5)
            assert not page.eval("Module.velmoraPaused()")
            for hide, show in [
                ("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
                 "document.dispatchEvent(new Event('visibilitychange'))",
                 "delete document.hidden; document.dispatchEvent(new Event('visibilitychange'))"),
                ("window.dispatchEvent(new FocusEvent('blur'))",
                 "window.dispatchEvent(new FocusEvent('focus'))"),
            ]:
                page.eval(hide)
                page.wait_for("Module.velmoraPaused()", 5)
                frames = report(page)["frames"]
                time.sleep(0.5)
                assert report(page)["frames"] == frames, "the game ran on while paused"
                page.eval(show)
                page.wait_for("!Module.velmoraPaused()", 5)
                page.wait_for(f"Module.velmoraReport().frames > {frames}", 5)

        def frame_time_at_phone_size():
            page = state["page"]
            page.eval("Module.velmoraFrameMs()")
            frames = page.eval("Module.velmoraFrames()")
            start = time.monotonic()
            time.sleep(3)
            ran = page.eval("Module.velmoraFrames()") - frames
            wall = time.monotonic() - start
            checks.figures["frame_ms_in_callable"] = round(page.eval("Module.velmoraFrameMs()"), 2)
            checks.figures["frames_per_second"] = round(ran / wall, 1)
            checks.figures["canvas_pixels"] = page.eval("[canvas.width, canvas.height]")
            assert ran > 0

        def a_lost_gl_context_comes_back():
            # A phone's browser may take the GPU away (the page set aside, a driver reset) and
            # give the context back empty: the game draws again, the same world, and plays on.
            page = open_game(browser, base + "/?seed=11&frameTime=0.016666668&tap=0")
            try:
                wait_frames(page, 30)
                page.eval("window.lostContext = document.getElementById('canvas')"
                          ".getContext('webgl2').getExtension('WEBGL_lose_context'); true")
                page.eval("lostContext.loseContext(); true")
                page.wait_for("document.getElementById('canvas').getContext('webgl2').isContextLost()")
                wait_frames(page, 10)  # the game runs on while nothing can be drawn
                page.eval("lostContext.restoreContext(); true")
                page.wait_for("!document.getElementById('canvas').getContext('webgl2').isContextLost()")
                wait_frames(page, 30)
                shot = pathlib.Path(args.screenshot).with_name("web_phone_context_restored.png")
                page.screenshot(str(shot))
                assert_drawn_frame(read_png(str(shot)))
                assert report(page)["state"] in ("Start", "Menu", "MenuWorld"), report(page)
            finally:
                page.close()

        def plays_offline_after_a_visit():
            page = state["page"]
            # The service worker keeps the game's files once it controls the page.
            page.wait_for("navigator.serviceWorker && navigator.serviceWorker.controller !== null"
                          " || (location.reload(), false)", 60, step=1)
            page.wait_for("window.Module && Module._velmora_frames && Module.velmoraFrames() > 0", 60)
            page.wait_for("caches.keys().then(k => k.some(n => n.startsWith('velmora-')))", 30)
            page.send("Network.enable")
            page.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                           "downloadThroughput": -1, "uploadThroughput": -1})
            try:
                page.go(base + "/?seed=8&tap=0")
                page.wait_for("window.Module && Module._velmora_frames && Module.velmoraFrames() > 5", 60)
                r = report(page)
                assert r["state"] in ("Start", "Menu", "MenuWorld"), r
            finally:
                page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                                                               "downloadThroughput": -1, "uploadThroughput": -1})

        checks.run("first frame with the sky, tap to play unlocks sound", first_frame)
        checks.run("touch: tap Start, hold and release jumps", touch_start_hold_release)
        checks.run("a phone's keyboard types the name", phone_keyboard_types_a_name)
        checks.run("a death uploads a score the top list shows", death_uploads_score)
        checks.run("progress survives a reload and a closed tab", progress_survives_reload_and_closed_tab)
        checks.run("a hidden or unfocused page pauses the game", hidden_or_unfocused_page_pauses)
        checks.run("frame time at 844x390 DPR 3", frame_time_at_phone_size)
        checks.run("a lost GL context comes back and the game draws again", a_lost_gl_context_comes_back)
        checks.run("plays offline after a visit (service worker)", plays_offline_after_a_visit)
    finally:
        browser.close()
        service.stop()
    sizes = json.loads((pathlib.Path(args.page) / "sizes.json").read_text())
    checks.figures["page_mb"] = round(sizes["bytes"] / 1e6, 2)
    checks.figures["page_gzip_mb"] = round(sizes["gzipBytes"] / 1e6, 2)
    print("web: figures " + json.dumps(checks.figures))
    print(f"web: {len(checks.passed)} passed, {len(checks.failed)} failed")
    return 0 if not checks.failed else 1


if __name__ == "__main__":
    sys.exit(main())
