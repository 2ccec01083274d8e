#!/usr/bin/env python3
"""The cost of tools/play around the player, and of a recording.

Runs tools/play with DISPLAY unset on a script, as a user does, and takes
two times from each run: the whole run, end to end (the wall time of
tools/play: the build check, the desktop's start and stop, the screenshot),
and the player's own playing time, which tools/play reports ("the player
ran for T s").  Printed, from runs measured side by side in one go:
  - set-up and tear-down overhead: end to end / playing time, of the runs
    after the first (the first may create the prefix), each on the desktop
    that the run before it kept;
  - the same for runs that start and stop a desktop of their own
    (KORVEL_PLAY_KEEP=0), alternating with those;
  - the recording's cost: the playing time with --record FILE.mp4 against
    the playing time without, runs alternating.

    python3 bench/wine_play.py [--script FILE] [--repeat N]

Needs what tools/play needs (it installs and builds what is missing).  Not
a test: CTest does not run it.
"""

import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PLAY = ROOT / "tools" / "play"


def run(script, record=None, keep=None):
    """(end-to-end seconds, playing seconds) of one tools/play run."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    if keep is not None:
        env["KORVEL_PLAY_KEEP"] = str(keep)
    args = [str(PLAY)] + (["--record", str(record)] if record else []) + [str(script)]
    start = time.monotonic()
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    wall = time.monotonic() - start
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise SystemExit(f"tools/play failed ({result.returncode}):\n{err}")
    played = re.search(r"the player ran for ([\d.]+) s", err)
    if not played:
        raise SystemExit(f"tools/play reported no playing time:\n{err}")
    return wall, float(played.group(1))


def stop_desktop():
    subprocess.run([str(PLAY), "--stop"], stdin=subprocess.DEVNULL, capture_output=True, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", default=str(ROOT / "examples" / "notepad-hello.txt"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    run(args.script)  # warms the build check, the prefix and the caches
    plain, recorded, cold = [], [], []
    with tempfile.TemporaryDirectory() as folder:
        for i in range(args.repeat):
            plain.append(run(args.script))
            recorded.append(run(args.script, Path(folder) / f"run{i}.mp4"))
            stop_desktop()
            cold.append(run(args.script, keep=0))  # starts a desktop and stops it
            run(args.script)  # starts one again, to be kept for the next
    stop_desktop()

    wall = statistics.median(w for w, _ in plain)
    played = statistics.median(p for _, p in plain)
    played_recording = statistics.median(p for _, p in recorded)
    print(f"script: {args.script}, {args.repeat} runs each, medians")
    print(f"{'measure':44} {'ratio':>6}  times")
    print(f"{'end to end / playing time':44} {wall / played:6.2f}  {wall:.2f} s / {played:.2f} s")
    cold_wall = statistics.median(w for w, _ in cold)
    cold_played = statistics.median(p for _, p in cold)
    print(f"{'  the same, starting and stopping a desktop':44} {cold_wall / cold_played:6.2f}  "
          f"{cold_wall:.2f} s / {cold_played:.2f} s  (KORVEL_PLAY_KEEP=0)")
    print(f"{'playing time with --record / without':44} {played_recording / played:6.2f}  "
          f"{played_recording:.2f} s / {played:.2f} s")
    wall_recording = statistics.median(w for w, _ in recorded)
    print(f"{'end to end with --record / without':44} {wall_recording / wall:6.2f}  "
          f"{wall_recording:.2f} s / {wall:.2f} s  (includes encoding the .mp4)")


if __name__ == "__main__":
    main()
