#!/usr/bin/env python3
"""Headless tools/play runs side by side against one alone, and --all-paths -j N against -j 1.

Runs tools/play with DISPLAY unset as a user does, on warm desktops of the
checkout's pool (each measured round is preceded by a warm-up that starts
the desktops it needs), and takes each run's wall time:
  - one run alone against two started together (the time until both have
    ended): the goal is at most 1.6 times as long;
  - --all-paths on a menu of 8 items (8 plans) with -j 8 against -j 1.
Rounds alternate, medians are printed.

    python3 bench/wine_play_pair.py [--repeat N]

Needs what tools/play needs.  Not a test: CTest does not run it.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PLAY = ROOT / "tools" / "play"
# About 4 s of typing into notepad, as a short tutorial's step would.
SCRIPT = ":(notepad.exe\n:=60\nA line typed at a person's pace, to be seen.]!\nAnd a second one.\n"


def env() -> dict[str, str]:
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}


def together(commands: list[list[str]]) -> float:
    """Wall time until every command, started together, has ended."""
    start = time.monotonic()
    processes = [subprocess.Popen(c, env=env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE) for c in commands]
    for command, p in zip(commands, processes):
        err = p.communicate()[1]
        if p.returncode != 0:
            raise SystemExit(f"{' '.join(command)} failed ({p.returncode}):\n{err.decode()}")
    return time.monotonic() - start


def menu_script(items: int) -> str:
    lines = [":(notepad.exe", ":LMenu", ":*MRU", "Which one?"]
    lines += [f"{i}I{i}|Item {i}" for i in range(1, items + 1)] + ["*"]
    for i in range(1, items + 1):
        lines += [f":LI{i}", ":=60", f"item {i} chosen", ":GEnd"]
    return "\n".join(lines + [":LEnd", ""])


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        script = Path(folder) / "pair.txt"
        script.write_text(SCRIPT)
        menu = Path(folder) / "menu.txt"
        menu.write_text(menu_script(8))
        one = [str(PLAY), str(script)]
        paths = [str(PLAY), "--all-paths", "--read", "0.3", str(menu)]
        together([one, one])  # two warm desktops, the build checked
        together([paths + ["-j", "8"]])  # eight warm desktops
        alone, pair, serial, parallel = [], [], [], []
        for _ in range(args.repeat):
            alone.append(together([one]))
            pair.append(together([one, one]))
            serial.append(together([paths + ["-j", "1"]]))
            parallel.append(together([paths + ["-j", "8"]]))
    subprocess.run([str(PLAY), "--stop"], env=env(), capture_output=True)
    a, p = statistics.median(alone), statistics.median(pair)
    s, j = statistics.median(serial), statistics.median(parallel)
    print(f"{args.repeat} rounds, medians of the wall times")
    print(f"{'measure':46} {'ratio':>6}  times")
    print(f"{'two runs side by side / one alone':46} {p / a:6.2f}  {p:.2f} s / {a:.2f} s")
    print(f"{'--all-paths, 8 plans: -j 8 / -j 1':46} {j / s:6.2f}  {j:.2f} s / {s:.2f} s")


if __name__ == "__main__":
    main()
