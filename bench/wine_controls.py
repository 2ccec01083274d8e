#!/usr/bin/env python3
"""Controls by name under Wine, side by side with the same work by position.

The move: ":>Target|N" onto kvprobe.exe's static control "Target" against
":MX|Y|N" onto the same centre, in interleaved rounds; each is timed at the
probe from the jump to the start point (the step before) to the move's
last step (the performance counter it reads as it retrieves each of the
player's WM_MOUSEMOVE messages).  The lookup of the control by name may add
at most one step interval.

The highlight: a panel anchored to the control with ":^Target" against the
same panel without an anchor (":^" alone before it), timed at the probe
from the character typed before the panel to the panel taking the focus,
as bench/wine_panels.py times a panel's opening.

Prints the medians, the difference in step intervals and the ratios.

    python3 bench/wine_controls.py [--steps N] [--interval MS] [--rounds N]

Not a test: CTest does not run it.
"""

import argparse
import statistics

from korvel_bench import MOVE_MARK, WM_MOUSEMOVE, bench_desktop, e2e, point, press_enter_on_panel

LABEL = "Target"
START = (150, 150)  # unscaled screen pixels inside the probe's client area, off the label


LABEL_CENTRE = (240, 112)  # in the probe's client area: the label stands at 200,100, 80 x 24


def client_origin() -> tuple[int, int]:
    """The probe's client area's corner on the screen."""
    client = [int(v) for v in e2e.inspect_out("rect", "Korvel Probe").split()[6:10]]
    return client[0], client[1]


def move_span(by_name: bool, steps: int, interval: int, run: int) -> float:
    """Seconds from the jump to the start to the last step of the move."""
    work = e2e.scratch(f"wine_controls_move_{by_name}_{run}")
    e2e.move_cursor(800, 600)  # off the probe
    probe = e2e.Probe(work, label=LABEL)
    try:
        left, top = client_origin()
        x, y = left + LABEL_CENTRE[0], top + LABEL_CENTRE[1]
        move = f":>{LABEL}|{steps}\n" if by_name else f":M{x}|{y}|{steps}\n"
        script = f":={interval}\n:OSA\n:M{START[0]}|{START[1]}\n" + move
        rc = e2e.play(work, script, timeout=60 + steps * interval / 1000 * 3)
        if rc != 0:
            raise RuntimeError(f"the player ended with {rc}")

        def moves() -> list[e2e.Message]:
            return [m for m in probe.messages() if m.msg == WM_MOUSEMOVE and m.wparam & MOVE_MARK]
        e2e.poll(lambda: len(moves()) >= steps + 1, 10, f"{steps + 1} moves at the probe")
        got = moves()
    finally:
        probe.close()
    start = (START[0] - left, START[1] - top)
    if len(got) != steps + 1 or point(got[0].lparam) != start or point(got[-1].lparam) != LABEL_CENTRE:
        raise RuntimeError(f"expected the jump to {start} and {steps} steps onto the label at {LABEL_CENTRE}, "
                           f"got {len(got)} moves from {point(got[0].lparam)} to {point(got[-1].lparam)}")
    return (got[-1].qpc_us - got[0].qpc_us) / 1e6


def panel_open(anchored: bool, interval: int, run: int) -> float:
    """Milliseconds from the character typed before the panel to the panel
    taking the focus from the probe, less one step interval."""
    work = e2e.scratch(f"wine_controls_panel_{anchored}_{run}")
    probe = e2e.Probe(work, label=LABEL)
    anchor = f":^{LABEL}" if anchored else ":^"
    player = e2e.Player(work, f":={interval}\n{anchor}\na:#S\nTimed.\n#\n")
    try:
        e2e.poll(lambda: any(c.startswith("killfocus") for c in e2e.log_comments(probe.log)), 20,
                 "the panel taking the focus")
        lost = [int(c.split()[1]) for c in e2e.log_comments(probe.log) if c.startswith("killfocus")][0]
        typed = [m.qpc_us for m in probe.chars()][0]
        press_enter_on_panel()
        if player.wait(20) != 0:
            raise RuntimeError("the player did not end cleanly")
    finally:
        player.kill()
        probe.close()
    return (lost - typed) / 1000 - interval


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--steps", type=int, default=20)
    parser.add_argument("--interval", type=int, default=20, help="the step interval, ms")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    moves: dict[bool, list[float]] = {True: [], False: []}
    opens: dict[bool, list[float]] = {True: [], False: []}
    with bench_desktop():
        e2e.check_setup()
        move_span(True, args.steps, args.interval, -1)  # warm: the prefix, the caches
        for run in range(args.rounds):
            for by_name in (False, True):
                moves[by_name].append(move_span(by_name, args.steps, args.interval, run))
            for anchored in (False, True):
                opens[anchored].append(panel_open(anchored, args.interval, run))
    m = {k: statistics.median(v) * 1e3 for k, v in moves.items()}
    o = {k: statistics.median(v) for k, v in opens.items()}
    print(f":M  {args.steps} steps at :={args.interval}: median {m[False]:.1f} ms "
          f"(rounds {', '.join(f'{s * 1e3:.1f}' for s in moves[False])})")
    print(f":>  {args.steps} steps at :={args.interval}: median {m[True]:.1f} ms "
          f"(rounds {', '.join(f'{s * 1e3:.1f}' for s in moves[True])})")
    print(f"    :> - :M = {m[True] - m[False]:.1f} ms = {(m[True] - m[False]) / args.interval:.2f} step intervals; "
          f"ratio :> / :M {m[True] / m[False]:.3f}")
    print(f"panel without anchor: median {o[False]:.1f} ms (rounds {', '.join(f'{v:.1f}' for v in opens[False])})")
    print(f"panel anchored, framed: median {o[True]:.1f} ms (rounds {', '.join(f'{v:.1f}' for v in opens[True])})")
    print(f"    ratio anchored / plain {o[True] / o[False]:.3f}, {o[True] - o[False]:.1f} ms more")


if __name__ == "__main__":
    main()
