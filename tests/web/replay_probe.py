#!/usr/bin/env python3
"""The replay probe: records a native headless autoplay run (--record, --report), plays the
recording in the browser build, and compares the two reports frame for frame at the end. Prints
where the runs part when they do (the first report key that differs, and the frames checked).

Usage: replay_probe.py --velmora build/release/velmora --service .../velmora-highscore [--frames N]
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cdp import Browser  # noqa: E402
from service import start_service  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
TIMINGS = {"frame_ms", "simulation_ms", "render_ms"}


def native(velmora, frames, until, work, name):
    """A fresh installation's run of `until` frames in work/<name> (a store of its own: a second run
    in the same folder would start with the first one's coins)."""
    rec = work / f"{name}.jsonl"
    out = subprocess.run([velmora, "--headless", "--seed", "3", "--autoplay", "--frames", str(until),
                          "--data-dir", str(work / name), "--record", str(rec),
                          "--report", "-"], capture_output=True, text=True, check=True)
    return rec.read_text(), json.loads(out.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--page", default=str(ROOT / "build" / "web"))
    parser.add_argument("--frames", type=int, default=1800)
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="velmora-replay-probe-"))
    # The recording is served beside a copy of the page: in the address it would pass the
    # service's limit on request length.
    page_dir = work / "page"
    shutil.copytree(args.page, page_dir)
    recording, _ = native(args.velmora, args.frames, args.frames, work, "recorded")
    (page_dir / "probe.jsonl").write_text(recording)
    service = start_service(args.service, str(page_dir), str(work / "service"))
    browser = Browser()
    try:
        # Reports of the native run at a few points, to find where the runs part.
        points = sorted({args.frames // 8, args.frames // 4, args.frames // 2, args.frames})
        results = []
        for until in points:
            _, want = native(args.velmora, args.frames, until, work, f"native-{until}")
            page = browser.new_page()
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
            page.go(f"{service.url}/?tap=0&sw=0&replay=probe.jsonl&frames={until}")
            page.wait_for(f"window.Module && Module._velmora_frames && Module.velmoraFrames() >= {until}",
                          timeout=300, step=0.2)
            got = page.eval("Module.velmoraReport()")
            page.close()
            # Frame times are the machine's, not the game's: they are not compared.
            same = {k: (want.get(k), got.get(k)) for k in sorted(set(want) | set(got))
                    if k not in TIMINGS and want.get(k) != got.get(k)}
            results.append((until, same, want, got))
            print(f"replay probe: frame {until}: " + ("same report" if not same else f"differs: {same}"))
        first = next((r for r in results if r[1]), None)
        print("replay probe: " + ("the browser replays the native recording to the same report"
                                  if not first else f"the runs part by frame {first[0]}"))
    finally:
        browser.close()
        service.stop()


if __name__ == "__main__":
    main()
