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
import re
import statistics
import subprocess
from pathlib import Path

from korvel_bench import ROOT, timed_play, warmed_rounds

SCRIPT = ROOT / "examples" / "tutorial.txt"
CHOOSE, NAME = "2,1,3", "Ann Lee"
TYPING_DELAY = 0.12  # tools/play types a field at 120 ms a key

Times = tuple[float, float]  # (end-to-end seconds, playing seconds)


def run(read: float, *extra: object) -> Times:
    """(end-to-end seconds, playing seconds) of one planned run."""
    return timed_play(["--choose", CHOOSE, "--fill", f"1={NAME}", "--read", read, *extra, SCRIPT])


def planned_budget(read: float) -> tuple[int, float, float]:
    """(panels, seconds the plan and the script ask for, the script's own
    steps' seconds) from the dry run."""
    out = subprocess.run([str(ROOT / "tools" / "dry-run"), "--choose", CHOOSE, "--fill", f"1={NAME}",
                          str(SCRIPT)], capture_output=True, check=True).stdout.decode()
    summary = re.search(r"(\d+) panels; about ([\d.]+) s", out)
    if not summary:
        raise SystemExit(f"tools/dry-run gave no estimate:\n{out}")
    panels, steps = int(summary.group(1)), float(summary.group(2))
    return panels, panels * read + len(NAME) * TYPING_DELAY + steps, steps


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--read", type=float, default=1.0)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    plain: list[Times] = []
    captioned: list[Times] = []
    uncaptioned: list[Times] = []

    def one_round(i: int, folder: Path) -> None:
        plain.append(run(args.read))
        uncaptioned.append(run(args.read, "--record", folder / f"plain{i}.mp4"))
        captioned.append(run(args.read, "--record", folder / f"captions{i}.mp4", "--captions"))
    warmed_rounds(lambda: run(args.read), args.repeat, one_round)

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
