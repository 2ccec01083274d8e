#!/usr/bin/env python3
"""What the wide text path costs under Wine: the opening of a text panel
and a repaint with the 3-D look, of this Windows build against an earlier
one (for example the build before the panels went wide), side by side.

The two builds take turns in interleaved rounds on one desktop; each round
measures both.  Opening: the time from the panel command's step to the
panel taking the focus from kvprobe.exe (as bench/wine_panels.py measures
it), less one step interval.  Paint: microseconds per repaint of a
DLGTEXT_MEDIUM panel with the look, by kvinspect.exe (as bench/wine_look.py).
Prints the medians and the ratios this build / the earlier one.

    python3 bench/wine_unicode.py --base DIR [--rounds N] [--repaints N]

DIR holds the earlier build's korvel.exe and kvhook.dll (its build/windows).
Needs this Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Not a test: CTest does not run it.
"""

import argparse
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
from korvel_bench import bench_desktop, e2e, open_panel_once, repaint_micros  # noqa: E402  (sets up the environment)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--base", required=True, type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repaints", type=int, default=200)
    parser.add_argument("--interval", type=int, default=50)
    args = parser.parse_args()
    builds = {"this": e2e.env.PLAYER, "base": args.base / "korvel.exe"}
    if not builds["base"].is_file():
        sys.exit(f"no korvel.exe in {args.base}")
    opening: dict[str, list[float]] = {name: [] for name in builds}
    paint: dict[str, list[float]] = {name: [] for name in builds}
    with bench_desktop():
        e2e.check_setup()
        for r in range(args.rounds):
            # Alternate which build goes first, so that neither always meets a warmer desktop.
            order = list(builds) if r % 2 == 0 else list(reversed(builds))
            for name in order:
                e2e.env.PLAYER = builds[name]
                opening[name].append(open_panel_once(args.interval, f"{name}{r}"))
                paint[name].append(repaint_micros("", args.repaints, f"{name}{r}"))
    e2e.env.PLAYER = builds["this"]
    print(f"{args.rounds} interleaved rounds; opening at :={args.interval} less one interval (ms), "
          f"repaint with the look ({args.repaints} per run, us)")
    for what, runs in (("opening", opening), ("paint", paint)):
        this, base = statistics.median(runs["this"]), statistics.median(runs["base"])
        print(f"{what:8s} this {this:9.2f}  base {base:9.2f}  ratio this/base {this / base:.3f}   "
              f"runs this {[round(v, 2) for v in runs['this']]} base {[round(v, 2) for v in runs['base']]}")


if __name__ == "__main__":
    main()
