#!/usr/bin/env python3
"""A tutorial played headless by a viewer's plan, and its recording with captions.

Runs tools/play with DISPLAY unset on examples/tutorial.txt with a plan
(--choose 2,1,3 --fill "1=Ann Lee" --read R), as an author does in CI, and
prints, from runs measured side by side in one go:
  - the planned run's playing time against what the plan and the script ask
    for: the reading times (R a panel, the panels counted by tools/dry-run),
    the typing of the field's text at the viewer's pace and the script's
    own steps (tools/dry-run's estimate for the same plan);
  - the recording with --captions against the recording without, end to
    end (the captions are drawn while the video is encoded), runs
    alternating.

    python3 bench/wine_tutorial.py [--read SECONDS] [--repeat N]

Needs what tools/play needs.  Not a test: CTest does not run it.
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
SCRIPT = ROOT / "examples" / "tutorial.txt"
CHOOSE, NAME = "2,1,3", "Ann Lee"
TYPING_DELAY = 0.12  # tools/play types a field at 120 ms a key


def run(read, *extra):
    """(end-to-end seconds, playing seconds) of one planned run."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    args = [str(PLAY), "--choose", CHOOSE, "--fill", f"1={NAME}", "--read", str(read), *map(str, extra),
            str(SCRIPT)]
    start = time.monotonic()
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    wall = time.monotonic() - start
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise SystemExit(f"tools/play failed ({result.returncode}):\n{err}")
    played = re.search(r"the player ran for ([\d.]+) s", err)
    return wall, float(played.group(1))


def planned_budget(read):
    """(panels, seconds the plan and the script ask for) from the dry run."""
    out = subprocess.run([str(ROOT / "tools" / "dry-run"), "--choose", CHOOSE, "--fill", f"1={NAME}",
                          str(SCRIPT)], capture_output=True, check=True).stdout.decode()
    summary = re.search(r"(\d+) panels; about ([\d.]+) s", out)
    panels, steps = int(summary.group(1)), float(summary.group(2))
    return panels, panels * read + len(NAME) * TYPING_DELAY + steps, steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--read", type=float, default=1.0)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    run(args.read)  # warms the build check, the prefix and the caches
    plain, captioned, uncaptioned = [], [], []
    with tempfile.TemporaryDirectory() as folder:
        for i in range(args.repeat):
            plain.append(run(args.read))
            uncaptioned.append(run(args.read, "--record", Path(folder) / f"plain{i}.mp4"))
            captioned.append(run(args.read, "--record", Path(folder) / f"captions{i}.mp4", "--captions"))

    panels, budget, steps = planned_budget(args.read)
    played = statistics.median(p for _, p in plain)
    print(f"{SCRIPT.name}, --choose {CHOOSE}, --read {args.read}, {args.repeat} runs each, medians")
    print(f"{'measure':48} {'ratio':>6}  times")
    print(f"{'planned playing time / reading + typing + steps':48} {played / budget:6.2f}  "
          f"{played:.2f} s / {budget:.2f} s ({panels} panels x {args.read} s, "
          f"{len(NAME)} keys x {TYPING_DELAY} s, steps {steps:.2f} s)")
    with_captions = statistics.median(w for w, _ in captioned)
    without = statistics.median(w for w, _ in uncaptioned)
    print(f"{'end to end, --record --captions / --record':48} {with_captions / without:6.2f}  "
          f"{with_captions:.2f} s / {without:.2f} s")


if __name__ == "__main__":
    main()
