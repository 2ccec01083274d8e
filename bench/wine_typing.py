#!/usr/bin/env python3
"""Typing pace of the Windows build under Wine, against its peers.

Measures, side by side in one run and in interleaved rounds, how many
characters per second arrive in kvprobe.exe and in Wine's notepad from:
  - korvel.exe at ":=1" and at ":=n" for n in 5, 10, 20, 50, 100;
    ":=1" also with KORVEL_POST_AHEAD=0, the full wait after every character;
    ":=20" with the rhythm ":~50|7", whose mean interval must stay 20 ms;
  - the bare loops of kvpace.exe (bench/win): SetTimer(1) re-armed at each
    tick; a high-resolution waitable timer of 1 ms; timeBeginPeriod(1) and
    Sleep(1); and the waitable timer with the two WM_NULL round trips after
    each post that the player's yield used to make ("waitnull");
  - xdotool type with its default delay and with --delay 1.
The probe's rate is taken from the performance counter it reads as it takes
each message; notepad's from its edit control's text length, watched every
2 ms from outside (kvinspect textwatch).  Every contender must be lossless.  It
also measures the player's CPU per second while it waits between steps at
":=100" and a 100-step ":M" at ":=1" (as bench/wine_mouse.py does), and prints the
table of medians with the ratios the pacing goals name.

    python3 bench/wine_typing.py [--chars N] [--rounds N] [--lossless N]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR), Wine and
xdotool.  Uses the desktop named by KORVEL_WINE_DIR if one runs there, else
starts its own in build/wine-bench and stops it at the end.  Not a test:
CTest does not run it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable

from korvel_bench import bench_desktop, e2e, move_span, timer_ceiling

PACE = e2e.WINDOWS_DIR / "kvpace.exe"
PACES = (5, 10, 20, 50, 100)
RHYTHM = "korvel :=20 :~50|7"  # the rhythm: intervals from 10 to 30 ms, the mean 20
SECONDS_PER_SLOW_RUN = 5


Send = Callable[[Path, str, int], None]  # (working folder, window title, count)


# ---- contenders: each sends `count` letters k to the window titled `title` ----

def korvel(interval: int, ahead: bool = True, setting: str = "") -> Send:
    """ahead=False: KORVEL_POST_AHEAD=0, the full wait after every character.
    setting: a script line played before the characters (a rhythm)."""
    def send(work: Path, title: str, count: int) -> None:
        lines = "\n".join("k" * 200 for _ in range(count // 200))
        if count % 200:
            lines += "\n" + "k" * (count % 200)
        before = os.environ.get("KORVEL_POST_AHEAD")
        if not ahead:
            os.environ["KORVEL_POST_AHEAD"] = "0"
        try:
            rc = e2e.play(work, f":={interval}\n{setting}{lines}\n",
                          timeout=120 + count * interval / 1000 * 3)
        finally:
            if before is None:
                os.environ.pop("KORVEL_POST_AHEAD", None)
            else:
                os.environ["KORVEL_POST_AHEAD"] = before
        if rc != 0:
            raise RuntimeError(f"the player ended with {rc}")
    return send


def kvpace(mode: str) -> Send:
    def send(work: Path, title: str, count: int) -> None:
        subprocess.run(["wine", str(PACE), mode, title, str(count)], env=e2e.wine_env(), cwd=work,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
    return send


def xdotool(delay: int | None) -> Send:
    def send(work: Path, title: str, count: int) -> None:
        e2e.give_x_focus(title)
        args = ["type"] + (["--delay", str(delay)] if delay is not None else []) + ["k" * count]
        e2e.xdotool(*args, timeout=120)
    return send


# ---- targets: each returns (characters per second, characters arrived) ------

def into_probe(send: Send, count: int, name: str) -> tuple[float, int]:
    work = e2e.scratch(f"bench_probe_{name}")
    probe = e2e.Probe(work)
    try:
        send(work, probe.title, count)

        def arrived() -> list[e2e.Message]:  # the player's characters, or xdotool's keys (the probe does not translate)
            return [m for m in probe.messages()
                    if (m.msg == e2e.WM_CHAR and m.wparam == ord("k")) or
                    (m.msg == e2e.WM_KEYDOWN and m.wparam == ord("K"))]
        e2e.poll(lambda: len(arrived()) >= count, 30, f"{count} characters at the probe")
        got = arrived()
    finally:
        probe.close()
    return (len(got) - 1) / ((got[-1].qpc_us - got[0].qpc_us) / 1e6), len(got)


def into_notepad(send: Send, count: int, name: str) -> tuple[float, int]:
    work = e2e.scratch(f"bench_notepad_{name}")
    e2e.close_window(e2e.NOTEPAD)
    note = subprocess.Popen(["wine", "notepad.exe"], env=e2e.wine_env(), cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        e2e.wait_window(e2e.NOTEPAD)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
        e2e.give_x_focus(e2e.NOTEPAD)
        watch = subprocess.Popen(["wine", str(e2e.INSPECT), "textwatch", e2e.NOTEPAD, "Edit", str(count),
                                  str(int(30 + count / 20))], env=e2e.wine_env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        assert watch.stdout is not None and watch.stdout.readline().strip() == b"watching"
        send(work, e2e.NOTEPAD, count)
        out, _ = watch.communicate(timeout=60 + count / 20)
        fields = {k: int(v) for k, v in (f.split("=") for f in out.decode().split())}
        text = e2e.inspect_out("text", e2e.NOTEPAD, "Edit")
    finally:
        e2e.close_window(e2e.NOTEPAD)
        note.wait(10)
    if text != "k" * count:
        raise RuntimeError(f"{name}: notepad holds {len(text)} characters, expected {count}")
    chars = fields["last_len"] - fields["first_len"]
    return chars / ((fields["last_us"] - fields["first_us"]) / 1e6), len(text)


def player_cpu_at_100(work_name: str = "bench_cpu") -> float:
    """The player's CPU time per second of playing at ":=100", from two runs
    that differ only in 40 steps (4 s): the difference over the time between."""
    def run(steps: int) -> tuple[float, float]:
        work = e2e.scratch(f"{work_name}_{steps}")
        probe = e2e.Probe(work)
        try:
            (work / "script.txt").write_text(":=100\n" + "k" * steps + "\n")
            start = time.monotonic()
            p = subprocess.Popen(["wine", str(e2e.env.PLAYER), "script.txt"], cwd=work, env=e2e.wine_env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
            wall = time.monotonic() - start
        finally:
            probe.close()
        return usage.ru_utime + usage.ru_stime, wall
    cpu1, wall1 = run(1)
    cpu41, wall41 = run(41)
    return (cpu41 - cpu1) / max(wall41 - wall1, 1e-3)


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--chars", type=int, default=1000,
                        help="characters per run at full pace (default 1000); slow paces "
                             f"type {SECONDS_PER_SLOW_RUN} s worth")
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds (median)")
    parser.add_argument("--lossless", type=int, default=10000,
                        help="characters of the final lossless check at :=1 (0: none)")
    args = parser.parse_args()

    contenders = [("korvel :=1", korvel(1), args.chars),
                  ("korvel :=1 full wait", korvel(1, ahead=False), args.chars)]
    contenders += [(f"korvel :={n}", korvel(n), min(args.chars, SECONDS_PER_SLOW_RUN * 1000 // n))
                   for n in PACES]
    contenders += [(RHYTHM, korvel(20, setting=":~50|7\n"), SECONDS_PER_SLOW_RUN * 1000 // 20)]
    contenders += [(f"bare {mode}", kvpace(mode), args.chars)
                   for mode in ("settimer", "waitable", "sleep", "waitnull")]
    contenders += [("xdotool type", xdotool(None), args.chars),
                   ("xdotool type --delay 1", xdotool(1), args.chars)]
    targets = [("probe", into_probe), ("notepad", into_notepad)]

    rates: dict[tuple[str, str], list[float]] = {}
    with bench_desktop():
        e2e.check_setup()
        ceiling = timer_ceiling()
        for r in range(args.rounds):
            for target, measure in targets:
                for name, send, count in contenders:
                    rate, got = measure(send, count, name.replace(" ", "_").replace(":=", ""))
                    if got != count:
                        raise RuntimeError(f"{name} into the {target}: {got} of {count} arrived")
                    rates.setdefault((name, target), []).append(rate)
                    print(f"round {r + 1} {target:7} {name:24} {rate:8.1f}/s", file=sys.stderr)
        cpu = statistics.median(player_cpu_at_100() for _ in range(args.rounds))
        spans = [move_span(100, r) for r in range(args.rounds)]
        lossless: list[tuple[str, int, float]] = []
        if args.lossless:
            for target, measure in targets:
                rate, got = measure(korvel(1), args.lossless, "korvel_lossless")
                lossless.append((target, got, rate))

    med = {key: statistics.median(values) for key, values in rates.items()}
    print(f"characters per second, medians of {args.rounds} interleaved rounds; "
          f"1 ms SetTimer ceiling {ceiling:.1f} ticks/s")
    print(f"{'contender':26} {'probe':>9} {'notepad':>9}")
    for name, _, _ in contenders:
        print(f"{name:26} {med[(name, 'probe')]:9.1f} {med[(name, 'notepad')]:9.1f}")
    print("ratios")
    for target in ("probe", "notepad"):
        for n in PACES:
            print(f"  {target:7} korvel :={n:<3} / (1000/{n}):            "
                  f"{med[(f'korvel :={n}', target)] / (1000 / n):6.3f}")
        k1 = med[("korvel :=1", target)]
        print(f"  {target:7} korvel :=1 / :=1 full wait:            "
              f"{k1 / med[('korvel :=1 full wait', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / bare sleep:               {k1 / med[('bare sleep', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / bare waitnull:            {k1 / med[('bare waitnull', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / bare waitable:            {k1 / med[('bare waitable', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / bare settimer:            {k1 / med[('bare settimer', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / xdotool type:             {k1 / med[('xdotool type', target)]:6.3f}")
        print(f"  {target:7} korvel :=1 / xdotool type --delay 1:   "
              f"{k1 / med[('xdotool type --delay 1', target)]:6.3f}")
        print(f"  {target:7} rhythm :~50|7 mean interval / 20 ms:   "
              f"{1000 / med[(RHYTHM, target)] / 20:6.3f}")
    print(f"player CPU while playing at :=100: {cpu * 100:.2f}% of one core")
    span = statistics.median(spans)
    bare_span = 99 / med[("bare waitnull", "probe")]
    print(f":M of 100 steps at :=1: {span * 1000:.0f} ms for 99 intervals; bare waitnull loop "
          f"{bare_span * 1000:.0f} ms; ratio {span / bare_span:.3f}")
    for target, got, rate in lossless:
        print(f"lossless at :=1 into the {target}: {got} of {args.lossless} characters, in order, "
              f"{rate:.1f}/s")


if __name__ == "__main__":
    main()
