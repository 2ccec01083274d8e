#!/usr/bin/env python3
"""Clicks per second of the Windows build under Wine, the hit test against
the window from point that found a click's window before.

Plays N clicks (":BL1:BL0" at ":=1") onto kvprobe.exe's client area with
this build's korvel.exe and with an older korvel.exe given by --old (built
from a commit before the hit test, e.g. e7311c3^), in interleaved rounds,
and measures at the probe the time from the first press to the last
release (the performance counter it reads as it retrieves each message).
Prints both and the ratio new / old of the time per click.

    python3 bench/wine_clicks.py --old DIR/korvel.exe [--clicks N] [--rounds N]

The older player needs its own kvhook.dll beside it.  Not a test: CTest
does not run it.
"""

import argparse
import statistics
from pathlib import Path

from korvel_bench import bench_desktop, e2e

WM_LBUTTONDOWN, WM_LBUTTONUP = 0x201, 0x202
POINT = (300, 250)  # unscaled screen pixels, inside kvprobe's client area


def click_span(player: str | Path, clicks: int, run: int, name: str) -> float:
    """Seconds from the first press to the last release at the probe."""
    work = e2e.scratch(f"wine_clicks_{name}_{run}")
    probe = e2e.Probe(work)
    saved = e2e.env.PLAYER
    try:
        e2e.env.PLAYER = Path(player)
        script = f":=1\n:OSA\n:M{POINT[0]}|{POINT[1]}\n" + ":BL1:BL0\n" * clicks
        rc = e2e.play(work, script, timeout=60 + clicks * 0.05)
        if rc != 0:
            raise RuntimeError(f"{name}: the player ended with {rc}")

        def buttons() -> list[e2e.Message]:
            return [m for m in probe.messages() if m.msg in (WM_LBUTTONDOWN, WM_LBUTTONUP)]
        e2e.poll(lambda: len(buttons()) >= 2 * clicks, 20, f"{2 * clicks} button messages at the probe")
        got = buttons()
    finally:
        e2e.env.PLAYER = saved
        probe.close()
    if len(got) != 2 * clicks:
        raise RuntimeError(f"{name}: expected {2 * clicks} button messages, got {len(got)}")
    return (got[-1].qpc_us - got[0].qpc_us) / 1e6


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--old", required=True, help="korvel.exe of a build before the hit test")
    parser.add_argument("--clicks", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    spans: dict[str, list[float]] = {"new": [], "old": []}
    with bench_desktop():
        e2e.check_setup()
        for run in range(args.rounds):
            for name, player in (("new", e2e.env.PLAYER), ("old", args.old)):
                spans[name].append(click_span(player, args.clicks, run, name))
    per = {name: statistics.median(s) * 1e3 / (args.clicks - 0.5) for name, s in spans.items()}
    for name in ("old", "new"):
        print(f"{name}: {args.clicks} clicks, median of {args.rounds} rounds: {per[name]:.3f} ms a click "
              f"({1e3 / per[name]:.0f} clicks/s); rounds {', '.join(f'{s:.3f}' for s in spans[name])} s")
    print(f"ratio new / old (time per click): {per['new'] / per['old']:.3f}")


if __name__ == "__main__":
    main()
