"""tools/test's wall time, and how much the tests overlap: the tests' summed times over CTest's real time."""

# python3 bench/suite_time.py [--fresh-clone] [--cpus LIST] [--runs N]
#                             [--burn N] [--keep] [-- TOOLS_TEST_ARGS...]
# python3 bench/suite_time.py --log FILE...
#
# Runs tools/test (its builds, then CTest) N times in a row and prints, for
# each run, the wall time of tools/test, CTest's real time, the tests'
# summed times and their ratio summed / real (1 when everything runs one
# at a time; the number of tests running at once on the average), and
# which tests failed.  --fresh-clone runs in a clone of this checkout's
# HEAD made in /tmp (builds from nothing the first time, later runs reuse
# the clone's builds); --cpus runs tools/test under taskset -c LIST (nproc,
# and so CTest's -j and the builds' jobs, follow the processors allowed);
# --burn N keeps N processes busy beside the runs, as load.  --log reads
# tools/test's output from files instead of running it.  The exit code is 1
# when a run failed.

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

# "  12/612 Test #586: e2e.console ......   Passed   56.29 sec", and the
# failures' "***Failed", "***Timeout", "***Exception: Child aborted".
RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.+\s*(\*{3})?([A-Za-z][^0-9]*?)\s+([0-9.]+) sec\s*$")
REAL = re.compile(r"^Total Test time \(real\) =\s*([0-9.]+) sec")


@dataclass
class Run:
    """One run of tools/test as its output tells it."""
    wall: float = 0.0  # seconds, tools/test from its start to its end (0 when read from a log)
    real: float = 0.0  # CTest's real time
    summed: float = 0.0  # the tests' own times added up
    passed: int = 0
    skipped: int = 0
    failed: list[str] = field(default_factory=list)
    code: int = 0

    @property
    def overlap(self) -> float:
        """summed / real: how many tests ran at once on the average."""
        return self.summed / self.real if self.real else 0.0


def parse(text: str) -> Run:
    """The figures of tools/test's output (CTest's result lines and total)."""
    run = Run()
    for line in text.splitlines():
        if m := RESULT.match(line):
            name, failed, status, seconds = m.group(1), m.group(2), m.group(3).strip(), float(m.group(4))
            run.summed += seconds
            if failed and status == "Skipped":
                run.skipped += 1
            elif failed or status != "Passed":
                run.failed.append(f"{name} ({status})")
            else:
                run.passed += 1
        elif m := REAL.match(line):
            run.real = float(m.group(1))
    return run


def clone(keep: bool) -> Path:
    """A clone of this checkout's HEAD in /tmp: no build, no desktop of its
    own yet (the first tools/test makes them)."""
    where = Path(tempfile.mkdtemp(prefix="korvel-suite-"))
    subprocess.run(["git", "clone", "--quiet", str(ROOT), str(where / "korvel")], check=True)
    if not keep:
        print(f"fresh clone at {where / 'korvel'} (removed at the end; --keep keeps it)", flush=True)
    return where / "korvel"


def burners(count: int) -> list[subprocess.Popen[bytes]]:
    """count processes that keep a processor busy each, until ended."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def run_once(checkout: Path, cpus: str | None, args: list[str], log: Path) -> Run:
    """tools/test in `checkout`, its output kept in `log`."""
    command = [str(checkout / "tools" / "test"), *args]
    if cpus:
        command = ["taskset", "-c", cpus, *command]
    start = time.monotonic()
    with open(log, "wb") as out:
        code = subprocess.run(command, cwd=checkout, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT).returncode
    wall = time.monotonic() - start
    run = parse(log.read_text(errors="replace"))
    run.wall, run.code = wall, code
    if code != 0 and not run.failed:
        run.failed.append(f"tools/test ended with {code} (see {log})")
    return run


def report(label: str, run: Run) -> None:
    wall = f"{run.wall:7.1f} s" if run.wall else "      -  "
    print(f"{label:>6} | {wall} | {run.real:7.1f} s | {run.summed:7.1f} s | {run.overlap:5.2f} | "
          f"{run.passed} passed, {run.skipped} skipped, {len(run.failed)} failed"
          + (": " + ", ".join(run.failed) if run.failed else ""), flush=True)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--fresh-clone", action="store_true", help="run in a clone of HEAD made in /tmp")
    parser.add_argument("--keep", action="store_true", help="keep the fresh clone")
    parser.add_argument("--cpus", help="run tools/test under taskset -c CPUS (0,1: two processors)")
    parser.add_argument("--runs", type=int, default=1, help="runs in a row (default 1)")
    parser.add_argument("--burn", type=int, default=0, help="processes kept busy beside the runs, as load")
    parser.add_argument("--log", nargs="+", type=Path, help="read tools/test's output from these files")
    parser.add_argument("args", nargs="*", help="passed on to tools/test (after --), e.g. -L e2e")
    options = parser.parse_args(argv)
    print("   run | tools/test | CTest real | summed tests | summed / real | tests")
    if options.log:
        runs = [parse(path.read_text(errors="replace")) for path in options.log]
        for number, run in enumerate(runs, 1):
            report(str(number), run)
        return 1 if any(run.failed for run in runs) else 0
    checkout = clone(options.keep) if options.fresh_clone else ROOT
    logs = checkout / "build" / "bench-suite"
    logs.mkdir(parents=True, exist_ok=True)
    load = burners(options.burn)
    runs = []
    try:
        for number in range(1, options.runs + 1):
            run = run_once(checkout, options.cpus, options.args, logs / f"run-{number}.log")
            runs.append(run)
            report(str(number), run)
    finally:
        for process in load:
            process.kill()
            process.wait()
        if options.fresh_clone and not options.keep:
            subprocess.run([str(checkout / "tools" / "wine-desktop"), "stop-all",
                            str(checkout / "build" / "desktops")], stdout=subprocess.DEVNULL)
            shutil.rmtree(checkout.parent, ignore_errors=True)
    failed = [number for number, run in enumerate(runs, 1) if run.failed]
    print(f"{len(runs) - len(failed)} of {len(runs)} runs passed"
          + (f"; failed: run {', '.join(map(str, failed))}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
