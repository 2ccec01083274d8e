#!/usr/bin/env python3
"""The paint of one panel of the Windows build under Wine, with the 3-D look
against the same panel with ":R0".

Opens a DLGTEXT_MEDIUM text panel, with the look and then with ":R0", in
interleaved rounds, and has kvinspect.exe repaint it (frame, background and
every control, RedrawWindow with RDW_UPDATENOW) a number of times; prints
the microseconds per repaint of each run and the ratio of the medians.

    python3 bench/wine_look.py [--repaints N] [--rounds N]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.
"""

import argparse
import statistics
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
from korvel_bench import bench_desktop, e2e, repaint_micros  # noqa: E402  (sets up the environment)



def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--repaints", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    look, plain = [], []
    with bench_desktop():
        e2e.check_setup()
        for r in range(args.rounds):
            look.append(repaint_micros("", args.repaints, f"look{r}"))
            plain.append(repaint_micros(":R0\n", args.repaints, f"plain{r}"))
    print(f"repaint of DLGTEXT_MEDIUM, {args.repaints} repaints per run, {args.rounds} interleaved rounds (us each)")
    print("  with the look: " + ", ".join(f"{m:.0f}" for m in look) + f"  (median {statistics.median(look):.0f})")
    print("  with :R0:      " + ", ".join(f"{m:.0f}" for m in plain) + f"  (median {statistics.median(plain):.0f})")
    print(f"  look / :R0: {statistics.median(look) / statistics.median(plain):.2f}")


if __name__ == "__main__":
    main()
