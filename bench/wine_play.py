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
import statistics
import subprocess
from pathlib import Path

from korvel_bench import PLAY, ROOT, timed_play, warmed_rounds

Times = tuple[float, float]  # (end-to-end seconds, playing seconds)


def run(script: str, record: Path | None = None, keep: int | None = None) -> Times:
    """(end-to-end seconds, playing seconds) of one tools/play run."""
    settings = {"KORVEL_PLAY_KEEP": str(keep)} if keep is not None else {}
    return timed_play([*(["--record", record] if record else []), script], settings)


def stop_desktop() -> None:
    subprocess.run([str(PLAY), "--stop"], stdin=subprocess.DEVNULL, capture_output=True, check=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--script", default=str(ROOT / "examples" / "notepad-hello.txt"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    plain: list[Times] = []
    recorded: list[Times] = []
    cold: list[Times] = []

    def one_round(i: int, folder: Path) -> None:
        plain.append(run(args.script))
        recorded.append(run(args.script, folder / f"run{i}.mp4"))
        stop_desktop()
        cold.append(run(args.script, keep=0))  # starts a desktop and stops it
        run(args.script)  # starts one again, to be kept for the next
    warmed_rounds(lambda: run(args.script), args.repeat, one_round)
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
