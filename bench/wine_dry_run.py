#!/usr/bin/env python3
"""The dry run's estimate of a demonstration's length against the real run.

For each example script the dry run (build/native/korvel-dry-run) estimates
how long the demonstration takes at the script's own pace; the Windows build
then plays the same script under Wine and the time from starting korvel.exe
to its exit is measured, less the time the same takes for a script with
nothing to play (Wine starting and ending the player, measured in the same
run).  Each example is run twice: as it stands, and with
every pace faster than ":=20" raised to ":=20" (the platform's timer keeps
faster paces only roughly).  Printed: estimate, measured time, and their
ratio, the median of --repeat runs.

    python3 bench/wine_dry_run.py [--repeat N] [--launch-ms MS] [EXAMPLE...]

Needs the native and the Windows build and Wine; uses the desktop named by
KORVEL_WINE_DIR if one runs there, else starts its own in build/wine-bench.
Every program an example launches is closed after its run.  An example with
panels is left out: under Wine a panel waits for a viewer.  Not a test:
CTest does not run it.
"""

import argparse
import os
import re
import statistics
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
from korvel_bench import bench_desktop, e2e  # noqa: E402  (sets up the environment)

DRY_RUN = Path(os.environ.get("KORVEL_DRY_RUN", ROOT / "build" / "native" / "korvel-dry-run"))


def at_least_20(text: str) -> str:
    return re.sub(r":=(\d+)", lambda m: f":={max(20, int(m.group(1)))}", text)


def estimate(path: Path, launch_ms: int) -> tuple[float, int]:
    """The dry run's estimate in seconds and the number of panels it met."""
    out = subprocess.run([str(DRY_RUN), "--launch-ms", str(launch_ms), str(path)],
                         capture_output=True, text=True, check=False).stdout
    m = re.search(r"(\d+) panels; about ([0-9.]+) s at the script's pace", out)
    if not m:
        raise RuntimeError(f"no estimate from the dry run of {path}:\n{out}")
    return float(m.group(2)), int(m.group(1))


def measured(work: Path, name: str) -> float:
    start = time.monotonic()
    player = e2e.Player(work, name=name)
    rc = player.wait(timeout=300)
    seconds = time.monotonic() - start
    e2e.close_window("Untitled - Notepad")
    if rc != 0:
        raise RuntimeError(f"the player ended with {rc} on {name}")
    return seconds


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs of each script (median)")
    parser.add_argument("--launch-ms", type=int, default=200,
                        help="the dry run's assumption for a program's start (default 200)")
    parser.add_argument("examples", nargs="*", help="scripts (default: examples/*.txt)")
    args = parser.parse_args()
    examples = [Path(p) for p in args.examples] or sorted((ROOT / "examples").glob("*.txt"))

    rows: list[tuple[str, str, float, float]] = []
    skipped: list[str] = []
    with bench_desktop():
        e2e.check_setup()
        empty = e2e.scratch("wine_dry_run_empty")
        (empty / "empty.txt").write_text("// nothing to play\n", newline="\n")
        baseline = statistics.median(measured(empty, "empty.txt") for _ in range(max(3, args.repeat)))
        for example in examples:
            for variant in ("as written", "paces >= 20 ms"):
                work = e2e.scratch(f"wine_dry_run_{example.stem}_{len(rows)}")
                text = example.read_text()
                if variant != "as written":
                    text = at_least_20(text)
                (work / example.name).write_text(text, newline="\n")
                guess, panels = estimate(work / example.name, args.launch_ms)
                if panels:
                    # Under Wine a panel waits for a person; nobody is there.
                    skipped.append(example.name)
                    break
                real = statistics.median(measured(work, example.name) for _ in range(args.repeat)) - baseline
                rows.append((example.name, variant, guess, real))

    print(f"medians of {args.repeat} runs; the dry run assumes {args.launch_ms} ms for a launch; "
          f"Wine's start and end of the player ({baseline:.2f} s) taken off")
    print(f"{'example':<28} {'variant':<16} {'estimate s':>10} {'Wine s':>8} {'estimate / Wine':>16}")
    for name, variant, guess, real in rows:
        print(f"{name:<28} {variant:<16} {guess:>10.2f} {real:>8.2f} {guess / real:>16.3f}")
    for name in skipped:
        print(f"{name}: not measured, its panels wait for a viewer")


if __name__ == "__main__":
    main()
