#!/usr/bin/python3
"""The fidelity table's agreement (rows agreeing / rows) of this build and of
an earlier one: each row of tools/korvel_tools/e2e/fidelity_table.py done once with
xdotool and once by the player, from the same fresh state, the states
compared; the earlier build's korvel.exe and kvhook.dll play the script
ways, this build's kvinspect.exe reads the states for both.

  python3 bench/wine_fidelity.py --base DIR [--rows TEXT]

DIR holds the earlier build's build/windows (for instance a worktree of an
older commit built with tools/build-windows there).  Needs this build's
Windows build, Wine and xdotool; the desktop is KORVEL_WINE_DIR's when one
runs there, else one of the bench's own.
"""

import argparse
import time
from pathlib import Path

import korvel_bench
from korvel_bench import e2e

from korvel_tools.e2e import fidelity_table as table


def measure(build: Path, rows: list[table.Row]) -> dict[str, bool]:
    e2e.env.PLAYER = Path(build) / "korvel.exe"
    e2e.env.HOOK = Path(build) / "kvhook.dll"
    work = e2e.scratch("fidelity-bench")
    outcome: dict[str, bool] = {}
    for row in rows:
        try:
            agrees = table.compare(row, work)[0]
        except AssertionError as e:  # a step that could not be done: no agreement
            agrees = False
            print(f"  {row.name}: {e}".splitlines()[0])
        outcome[row.name] = agrees
    table.end_all(rows[0])
    return outcome


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--base", required=True, help="the earlier build's folder holding build/windows")
    parser.add_argument("--rows", default="", help="only the rows whose name holds TEXT")
    args = parser.parse_args()
    rows = [row for row in table.rows() if args.rows in row.name]
    builds = {"earlier": Path(args.base) / "build" / "windows", "this": e2e.WINDOWS_DIR}
    with korvel_bench.bench_desktop():
        e2e.check_setup()
        results: dict[str, dict[str, bool]] = {}
        seconds: dict[str, float] = {}
        for name, build in builds.items():
            start = time.monotonic()
            results[name] = measure(build, rows)
            seconds[name] = time.monotonic() - start
    print("\n| row | earlier | this |\n|---|---|---|")
    for row in rows:
        mark = lambda ok: "agrees" if ok else "differs"  # noqa: E731
        print(f"| {row.name} | {mark(results['earlier'][row.name])} | {mark(results['this'][row.name])} |")
    for name in builds:
        agree = sum(results[name].values())
        print(f"{name}: {agree} of {len(rows)} rows agree ({agree / len(rows):.2f}) in {seconds[name]:.0f} s")
    earlier, this = (sum(results[n].values()) for n in builds)
    print(f"agreement this / earlier: {this / earlier:.3f}" if earlier else "the earlier build agrees on no row")


if __name__ == "__main__":
    main()
