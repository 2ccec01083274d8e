#!/usr/bin/env python3
"""Typing rate of the Windows build under Wine.

Plays a script of plain letters at the step intervals ":=1" and ":=20" into
kvprobe.exe and measures the characters per second that arrive: the time
from the first to the last WM_CHAR in the probe's log, taken from the
performance counter the probe reads as it retrieves each message.  The rate
is printed with two ratios measured in the same run:
  - to 1000/interval, the rate the script asks for;
  - to the platform's timer ceiling: how many times per second a 1 ms
    SetTimer, killed and set again on every tick as the player does, really
    fires (kvspy.exe timer), measured before and after the typing.

    python3 bench/wine_typing.py [--chars N] [--repeat N]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
os.environ.setdefault("KORVEL_SCRATCH", str(ROOT / "build" / "bench-scratch"))
if "KORVEL_WINE_DIR" not in os.environ:
    os.environ["KORVEL_WINE_DIR"] = str(ROOT / "build" / "wine-bench")
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import korvel_e2e as e2e  # noqa: E402

INTERVALS = (1, 20)


def timer_ceiling(ticks=200):
    out = e2e.spy_out("timer", ticks, timeout=120)
    fields = dict(f.split("=") for f in out.split())
    return float(fields["per_second"])


def typing_rate(interval, count, run):
    work = e2e.scratch(f"wine_typing_{interval}ms_{run}")
    probe = e2e.Probe(work)
    try:
        script = f":={interval}" + "k" * count + "\n"
        rc = e2e.play(work, script, timeout=60 + count * interval / 1000 * 3)
        if rc != 0:
            raise RuntimeError(f"the player ended with {rc}")
        e2e.poll(lambda: len(probe.chars()) >= count, 10, f"{count} characters at the probe")
        chars = probe.chars()
    finally:
        probe.close()
    seconds = (chars[-1].qpc_us - chars[0].qpc_us) / 1e6
    return (len(chars) - 1) / seconds, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--chars", type=int, default=200,
                        help="characters per run at :=1 (default 200); a quarter of that at :=20")
    parser.add_argument("--repeat", type=int, default=3, help="runs per interval (median)")
    args = parser.parse_args()

    own_desktop = not (Path(os.environ["KORVEL_WINE_DIR"]) / "env").is_file()
    if own_desktop:
        subprocess.run([str(ROOT / "tools" / "wine-desktop"), "start", os.environ["KORVEL_WINE_DIR"]],
                       check=True, stdout=subprocess.DEVNULL)
    try:
        e2e.check_setup()
        ceiling_before = timer_ceiling()
        results = {}
        for interval in INTERVALS:
            count = args.chars if interval == 1 else max(20, args.chars // 4)
            runs = [typing_rate(interval, count, r) for r in range(args.repeat)]
            results[interval] = (count, statistics.median(r[0] for r in runs),
                                 statistics.median(r[1] for r in runs))
        ceiling_after = timer_ceiling()
    finally:
        if own_desktop:
            subprocess.run([str(ROOT / "tools" / "wine-desktop"), "stop",
                            os.environ["KORVEL_WINE_DIR"]], check=False)

    ceiling = (ceiling_before + ceiling_after) / 2
    print(f"timer ceiling (1 ms SetTimer re-armed 200 times): {ceiling_before:.1f} ticks/s before, "
          f"{ceiling_after:.1f} after, {ceiling:.1f} taken")
    print(f"medians of {args.repeat} runs")
    print(f"{'interval':>9} {'chars':>6} {'seconds':>8} {'chars/s':>8} "
          f"{'/ (1000/interval)':>18} {'/ timer ceiling':>16}")
    for interval in INTERVALS:
        count, rate, seconds = results[interval]
        asked = 1000 / interval
        print(f"{interval:>7}ms {count:>6} {seconds:>8.3f} {rate:>8.1f} "
              f"{rate / asked:>18.3f} {rate / ceiling:>16.3f}")
    r1, r20 = results[1][1], results[20][1]
    print(f"rate at :=1 / rate at :=20: {r1 / r20:.2f} (asked for 20.00)")


if __name__ == "__main__":
    main()
