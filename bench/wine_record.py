#!/usr/bin/env python3
"""The recorder under Wine: its cost while the author types, and the
playback of what it recorded against the time the author took.

One round: korvel.exe /record starts notepad; xdotool types N characters
(a line feed after every 40) at the author's pace (--delay MS); meanwhile
the CPU time of the recorder's process and of notepad's are read from
/proc, side by side.  Two Escapes end the recording.  The recorded script
is then played on a fresh notepad, and the playback's time from the first
typed character to the last is set against the author's.  Prints the
medians over the rounds:
  recorder CPU % of a core while the author types   (goal: under 1 %)
  recorder CPU / notepad CPU                        (the peer that handles the same keys)
  playback time / author's time                     (goal: not above 1)

    python3 bench/wine_record.py [--chars N] [--delay MS] [--rounds N] [--ways raw,hook]

Each round records once for each way of watching the input (the
environment variable KORVEL_INPUT_WATCH: raw input or kvhook.dll's
low-level hooks), the ways taking turns, and the last line sets the first
way's recorder CPU against each other's, round by round.

Needs the Windows build, Wine and xdotool.  Uses the desktop named by
KORVEL_WINE_DIR if one runs there, else starts its own (build/wine-bench)
and stops it at the end.  Not a test: CTest does not run it.
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import time
from pathlib import Path
from typing import Iterator

from korvel_bench import ROOT, e2e  # (sets up the environment)

TICKS = os.sysconf("SC_CLK_TCK")


@contextlib.contextmanager
def bench_desktop() -> Iterator[None]:
    wine_dir = os.environ["KORVEL_WINE_DIR"]
    own = not (Path(wine_dir) / "env").is_file()
    if own:
        subprocess.run([str(ROOT / "tools" / "wine-desktop"), "start", wine_dir], check=True,
                       stdout=subprocess.DEVNULL)
    try:
        yield
    finally:
        if own:
            subprocess.run([str(ROOT / "tools" / "wine-desktop"), "stop", wine_dir], check=False)


def pids_of(name: str) -> list[int]:
    """Linux pids of this desktop's Wine processes whose command line names
    `name` (other desktops on the machine may run the same programs)."""
    prefix = ("WINEPREFIX=" + e2e.wine_env()["WINEPREFIX"]).encode()
    found: list[int] = []
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            cmdline = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").lower()
        except OSError:
            continue
        if name not in cmdline or "start.exe" in cmdline:
            continue
        try:
            if prefix in (proc / "environ").read_bytes().split(b"\0"):
                found.append(int(proc.name))
        except OSError:
            pass
    return found


def cpu_seconds(pids: list[int]) -> dict[int, float]:
    """Seconds of CPU used so far by each process that is still there."""
    used: dict[int, float] = {}
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            if fields[0] != "Z":
                used[pid] = (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
        except (OSError, IndexError):
            pass
    return used


def used_since(before: dict[int, float], after: dict[int, float]) -> float:
    """CPU seconds used between the two readings by the processes in both."""
    return sum(after[pid] - before[pid] for pid in before if pid in after)


def text_of_author(chars: int) -> list[str]:
    words = "the quick brown fox jumps over a lazy dog "
    text = (words * (chars // len(words) + 1))[:chars]
    return [text[i:i + 40] for i in range(0, len(text), 40)]


def one_round(work: Path, chars: int, delay: int, way: str) -> tuple[float, float, float, float]:
    e2e.close_window(e2e.NOTEPAD)
    out = work / "recorded.txt"
    log = open(work / "record.out", "wb")
    env = dict(e2e.wine_env(), KORVEL_INPUT_WATCH=way)
    recorder = subprocess.Popen(["wine", str(e2e.env.PLAYER), "/record", out.name, "notepad.exe"], cwd=work,
                                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    e2e.wait_window(e2e.NOTEPAD, 30)
    e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
    e2e.give_x_focus(e2e.NOTEPAD)
    time.sleep(1.0)
    korvel, notepad = pids_of("korvel.exe"), pids_of("notepad.exe")
    cpu_korvel, cpu_notepad, start = cpu_seconds(korvel), cpu_seconds(notepad), time.monotonic()
    lines = text_of_author(chars)
    for i, line in enumerate(lines):
        e2e.xdotool("type", "--delay", str(delay), line, timeout=600)
        if i + 1 < len(lines):
            e2e.xdotool("key", "Return")
    author = time.monotonic() - start
    used_korvel = used_since(cpu_korvel, cpu_seconds(korvel))
    used_notepad = used_since(cpu_notepad, cpu_seconds(notepad))
    e2e.xdotool("key", "Escape")
    e2e.xdotool("key", "Escape")
    recorder.wait(60)
    log.close()
    if recorder.returncode != 0:
        raise SystemExit(f"the recorder ({way}) failed: " + (work / "record.out").read_text(errors="replace"))
    expected = e2e.inspect_out("text", e2e.NOTEPAD, "Edit")
    e2e.close_window(e2e.NOTEPAD)

    # The playback, timed from its first character to its last in the text.
    player = e2e.Player(work, name=out.name)
    e2e.wait_window(e2e.NOTEPAD, 30)
    first = e2e.poll(lambda: time.monotonic() if e2e.inspect_out("text", e2e.NOTEPAD, "Edit") else 0.0, 30,
                     "the first character", interval=0.01)
    e2e.poll(lambda: e2e.inspect_out("text", e2e.NOTEPAD, "Edit") == expected, 600, "the whole text", interval=0.01)
    played = time.monotonic() - first
    player.wait(60)
    e2e.close_window(e2e.NOTEPAD)
    return used_korvel / author * 100, used_korvel / max(used_notepad, 1 / TICKS), played / author, author


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--chars", type=int, default=200)
    parser.add_argument("--delay", type=int, default=120, help="ms between the author's keys (xdotool --delay)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--ways", default="raw,hook",
                        help="the recorder's ways of watching the input, comma-separated (KORVEL_INPUT_WATCH)")
    args = parser.parse_args()
    ways = [w for w in args.ways.split(",") if w]
    results: dict[str, list[tuple[float, float, float, float]]] = {way: [] for way in ways}
    with bench_desktop():
        e2e.check_setup()
        for r in range(args.rounds):
            # The ways take turns, each round in the other order, so that a
            # drift of the machine's load weighs on both alike.
            for way in (ways if r % 2 == 0 else ways[::-1]):
                work = e2e.scratch(f"bench_record_{r}_{way}")
                got = one_round(work, args.chars, args.delay, way)
                results[way].append(got)
                print(f"round {r + 1} {way}: recorder {got[0]:.2f} % of a core, recorder/notepad CPU "
                      f"{got[1]:.2f}, playback/author {got[2]:.3f} (author {got[3]:.1f} s)", flush=True)
    print(f"\n{args.chars} characters at {args.delay} ms a key, medians of {args.rounds} rounds:")
    for way in ways:
        median = [statistics.median(x[i] for x in results[way]) for i in range(4)]
        print(f"  {way}: recorder CPU while the author types   {median[0]:.2f} % of a core (goal: under 1 %)")
        print(f"  {way}: recorder CPU / notepad CPU            {median[1]:.2f}")
        print(f"  {way}: playback time / author's time         {median[2]:.3f} (goal: not above 1)")
    for way in ways[1:]:
        ratios = [a[0] / max(b[0], 1e-9) for a, b in zip(results[ways[0]], results[way])]
        print(f"  recorder CPU {ways[0]} / {way}, round by round: "
              f"median {statistics.median(ratios):.2f} ({', '.join(f'{x:.2f}' for x in ratios)})")


if __name__ == "__main__":
    main()
