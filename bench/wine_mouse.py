#!/usr/bin/env python3
"""Smooth-move rate of the Windows build under Wine.

Plays a 100-step ":M" move at ":=1" over kvprobe.exe and measures the time
from the first to the last step: the performance counter that the probe
reads as it retrieves each of the player's WM_MOUSEMOVE messages (those with
the 0x0200 mark).  The time is printed with two ratios measured in the same
run:
  - to 100 step intervals (100 ms), what the script asks for: the span of
    the 99 intervals between the first and the last step, scaled to 100;
  - to the platform's timer ceiling: the steps per second against how many
    times per second a 1 ms SetTimer, killed and set again on every tick as
    the player does, really fires (kvinspect.exe timer, as bench/korvel_bench.py
    measures it), before and after the moves.

    python3 bench/wine_mouse.py [--steps N] [--repeat N]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.
"""

import argparse
import statistics

from korvel_bench import (MOVE_END as END, MOVE_INTERVAL as INTERVAL,
                          MOVE_START as START, bench_desktop, e2e, move_span, timer_ceiling)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--steps", type=int, default=100, help="steps of the move (default 100)")
    parser.add_argument("--repeat", type=int, default=3, help="runs (median)")
    args = parser.parse_args()
    steps = args.steps
    # More steps than units on an axis would shorten the move to that distance.
    most = min(abs(END[0] - START[0]), abs(END[1] - START[1]))
    if not 2 <= steps <= most:
        parser.error(f"--steps must be 2 to {most}")

    with bench_desktop():
        e2e.check_setup()
        ceiling_before = timer_ceiling()
        spans = [move_span(steps, r) for r in range(args.repeat)]
        ceiling_after = timer_ceiling()

    ceiling = (ceiling_before + ceiling_after) / 2
    span = statistics.median(spans)
    intervals = steps - 1
    per_step_ms = span * 1000 / intervals
    asked_ms = steps * INTERVAL
    rate = intervals / span
    print(f"timer ceiling (1 ms SetTimer re-armed 200 times): {ceiling_before:.1f} ticks/s before, "
          f"{ceiling_after:.1f} after, {ceiling:.1f} taken")
    print(f"{steps}-step move at :={INTERVAL}, {args.repeat} runs: first to last step "
          + ", ".join(f"{s * 1000:.1f}" for s in spans) + f" ms (median {span * 1000:.1f} ms)")
    print(f"{'ms/step':>8} {f'ms/{steps} steps':>14} {f'/ {asked_ms} ms asked':>15} "
          f"{'steps/s':>8} {'/ timer ceiling':>16}")
    print(f"{per_step_ms:>8.2f} {per_step_ms * steps:>14.1f} {per_step_ms * steps / asked_ms:>15.2f} "
          f"{rate:>8.1f} {rate / ceiling:>16.3f}")


if __name__ == "__main__":
    main()
