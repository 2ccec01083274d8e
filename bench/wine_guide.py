#!/usr/bin/env python3
"""The illustrated guide's cost: a tutorial played headless with --guide
against the same run without it.

Runs tools/play with DISPLAY unset on examples/tutorial.txt with a viewer's
plan (--choose 2,1,3 --fill "1=Ann Lee" --read R), the runs with and
without --guide DIR alternating, and prints the medians side by side: the
whole run end to end (the guide's pictures developed and its pages
written), and the player's own playing time (what the screen's sampling
may slow).  The goal: a guide costs at most 1.2 times the run without it.
The processor time of tools/play and the processes it waits for (the
sampling and the pictures among them) is shown beside, with no goal.

    python3 bench/wine_guide.py [--read SECONDS] [--repeat N] [--lang en|de]

Needs what tools/play needs.  Not a test: CTest does not run it.
"""

import argparse
import os
import re
import resource
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PLAY = ROOT / "tools" / "play"
SCRIPT = ROOT / "examples" / "tutorial.txt"
PLAN = ("--choose", "2,1,3", "--fill", "1=Ann Lee")
GOAL = 1.2


def children_cpu() -> float:
    """Processor seconds of the ended processes this one waited for."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def run(read: float, *extra: object) -> tuple[float, float, float]:
    """(end-to-end seconds, playing seconds, tools/play's processor seconds) of one planned run."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    args = [str(PLAY), *PLAN, "--read", str(read), *map(str, extra), str(SCRIPT)]
    start, cpu = time.monotonic(), children_cpu()
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    wall, cpu = time.monotonic() - start, children_cpu() - cpu
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise SystemExit(f"tools/play failed ({result.returncode}):\n{err}")
    played = re.search(r"the player ran for ([\d.]+) s", err)
    if not played:
        raise SystemExit(f"tools/play said nothing of its playing time:\n{err}")
    return wall, float(played.group(1)), cpu


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--read", type=float, default=1.0)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--lang", default="en")
    args = parser.parse_args()

    run(args.read)  # warms the build check, the desktop and the caches
    plain: list[tuple[float, float, float]] = []
    guided: list[tuple[float, float, float]] = []
    with tempfile.TemporaryDirectory() as folder:
        for i in range(args.repeat):
            plain.append(run(args.read))
            guided.append(run(args.read, "--guide", Path(folder) / f"guide{i}", "--guide-lang", args.lang))
        steps = len(list((Path(folder) / "guide0").glob("step-*.png")))

    print(f"{SCRIPT.name}, {' '.join(PLAN)} --read {args.read}, {args.repeat} runs each, alternating, medians; "
          f"{steps} steps")
    print(f"{'measure':40} {'ratio':>6}  {'with':>8} {'without':>8}  goal")
    for name, index in (("end to end, with --guide / without", 0), ("playing time, with / without", 1)):
        with_guide = statistics.median(r[index] for r in guided)
        without = statistics.median(r[index] for r in plain)
        ratio = with_guide / without
        print(f"{name:40} {ratio:6.2f}  {with_guide:7.2f}s {without:7.2f}s  "
              f"<= {GOAL} {'met' if ratio <= GOAL else 'MISSED'}")
    with_guide, without = (statistics.median(r[2] for r in runs) for runs in (guided, plain))
    print(f"{'processor time, with / without':40} {with_guide / without:6.2f}  {with_guide:7.2f}s "
          f"{without:7.2f}s  (shown)")


if __name__ == "__main__":
    main()
