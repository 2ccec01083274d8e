#!/usr/bin/env python3
"""The way out's time under Wine: from the viewer's second Escape to the
player's end, with the program in front hung against with it answering.

Each round plays the same endless typing loop into kvprobe.exe three ways:
the probe answering, the probe no longer handling its messages, and the
probe stopped with SIGSTOP; the pointer and the X focus on the probe, as a
person's would be.  Two real Escapes (xdotool) end each run; the time is
taken from the second to the player's exit.  Prints the median and the
largest time of each way and the ratio hung / answering (goal: every time
within 2 s).

    python3 bench/wine_wayout.py [--rounds N]

Not a test: CTest does not run it.
"""

import argparse
import shutil
import statistics
import time

from korvel_bench import bench_desktop, e2e

TITLE = "Way Out Probe"
SCRIPT = ":LType\nabcdefgh:GType\n"
WAYS = ("answering", "hung", "stopped")


def escape_to_end(way: str, run: int) -> float:
    """Seconds from the two Escapes to the player's end."""
    work = e2e.scratch(f"wine_wayout_{way}_{run}")
    shutil.copy(e2e.PROBE, work / "kvprobe.exe")
    e2e.close_window(TITLE)
    probe = e2e.Probe(work, title=TITLE, hang_after_ms=2000 if way == "hung" else None, hang_ms=9000)
    try:
        if way == "hung":
            e2e.poll(probe.hung, 10, "the probe to hang")
        elif way == "stopped":
            probe.stop()
        player = e2e.Player(work, SCRIPT)
        try:
            e2e.move_cursor(200, 200)
            e2e.give_x_focus(TITLE)
            time.sleep(1.5)  # under way, and a probe that answers nothing has been noticed
            if not player.running():
                raise RuntimeError(f"{way}: the run ended before the Escapes")
            # Timed from just before the keys go out: the second follows the
            # first at once, and xdotool returns only once both are sent.
            sent = time.monotonic()
            e2e.xdotool("key", "--delay", "0", "Escape", "Escape")
            player.wait(30)
            return time.monotonic() - sent
        finally:
            player.kill()
    finally:
        if way == "stopped":
            probe.cont()
        probe.kill()


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    times: dict[str, list[float]] = {way: [] for way in WAYS}
    with bench_desktop():
        e2e.check_setup()
        for run in range(args.rounds):
            for way in WAYS:
                times[way].append(escape_to_end(way, run))
    for way in WAYS:
        print(f"{way}: median {statistics.median(times[way]):.3f} s, largest {max(times[way]):.3f} s "
              f"over {args.rounds} rounds ({', '.join(f'{t:.3f}' for t in times[way])})")
    for way in ("hung", "stopped"):
        print(f"ratio {way} / answering (medians): "
              f"{statistics.median(times[way]) / statistics.median(times['answering']):.2f}")
    worst = max(max(t) for t in times.values())
    print(f"every run within 2 s: {'yes' if worst < 2 else 'no'} (largest {worst:.3f} s)")


if __name__ == "__main__":
    main()
