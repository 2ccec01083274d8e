#!/usr/bin/env python3
"""Tutorial panels of the Windows build under Wine: how soon a panel shows,
what the player costs while a panel waits, and whether many panels leave
anything behind.

  - Opening: the script types a character into kvprobe.exe and then asks for
    a panel; the probe stamps the character and the moment it loses the focus
    to the panel (both by the performance counter, which Wine reads from the
    same clock for every process).  The panel command runs one step interval
    after the character, so the opening time is (focus lost - character -
    one interval), reported with its ratio to the interval.
  - Waiting: the player's CPU time (utime + stime of its process, from
    /proc) over a few seconds while a panel waits for the viewer, as a share
    of one core, beside the same measure of an idle kvprobe.exe.
  - Many panels: a script that opens text, menu and form panels in a loop,
    continued by real Enter presses from xdotool; the player's resident
    memory (VmRSS) after 10 panels against after N.  (GDI object counts
    cannot be read under this Wine: GetGuiResources answers 0.)

  - In front of a hung program: the time from the player's start to its
    panel in front (kvinspect), with kvprobe.exe in front answering, hung a
    moment before (the bounded wait runs its full 2 s) and hung for over
    5 s (the system already takes it for hung), the three kinds taken in
    turn in one run; medians and their ratios to the answering case.

    python3 bench/wine_panels.py [--interval MS] [--opens N] [--panels N]
                                 [--hung N] [open|wait|many|hung ...]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.
"""

import argparse
import os
import statistics
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
from korvel_bench import bench_desktop, e2e, open_panel_once, press_enter_on_panel  # noqa: E402  (sets up the environment)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def player_pid(player: e2e.Player) -> int:
    """The Linux process of korvel.exe: wine runs the program in the process
    it was started as."""
    def started() -> bool:
        return b"korvel.exe" in Path(f"/proc/{player.process.pid}/cmdline").read_bytes()
    e2e.poll(started, 10, "the player's process")
    return player.process.pid


def cpu_seconds(pid: int) -> float:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def rss_kib(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def waiting_cpu(seconds: float) -> tuple[float, float]:
    work = e2e.scratch("bench_panel_wait")
    probe = e2e.Probe(work)
    player = e2e.Player(work, ":#S\nWaiting for the viewer.\n#\n")
    try:
        e2e.poll(lambda: e2e.inspect("panel")[0] == 0, 20, "the panel")
        time.sleep(0.5)  # let the opening settle
        pid = player_pid(player)
        probe_pid = probe.process.pid
        before, probe_before, start = cpu_seconds(pid), cpu_seconds(probe_pid), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        used, probe_used = cpu_seconds(pid) - before, cpu_seconds(probe_pid) - probe_before
        press_enter_on_panel()
        player.wait(20)
    finally:
        player.kill()
        probe.close()
    return used / elapsed, probe_used / elapsed


def many_panels(count: int) -> dict[int, int]:
    work = e2e.scratch("bench_panel_many")
    probe = e2e.Probe(work)
    script = (":=1\n:LTop\n:#S\nOne of many.\n#\n:*S\nChoose\n1Top|Again\n2Top|Again too\n*\n")
    # Each pass is a text and a menu panel; the form is left out so that
    # the Enter presses have nothing to type into.
    player = e2e.Player(work, script)
    seen: dict[int, int] = {}
    try:
        pid = player_pid(player)

        def panels() -> int:
            return sum(1 for c in e2e.log_comments(probe.log) if c.startswith("killfocus"))
        progress, last_change = 0, time.monotonic()
        while True:
            n = panels()
            if n != progress:
                progress, last_change = n, time.monotonic()
            elif time.monotonic() - last_change > 20:
                raise RuntimeError(f"no panel opened for 20 s after {n} panels")
            if n >= 10 and 10 not in seen:
                seen[10] = rss_kib(pid)
            if n >= count:
                seen[count] = rss_kib(pid)
                break
            # Enter continues an open panel; between panels the locked
            # input swallows it.
            e2e.xdotool("key", "Return")
            time.sleep(0.01)
    finally:
        player.kill()
        probe.close()
    return seen


HUNG_KINDS = ("answering", "freshly hung", "long hung")


def hung_opening_once(kind: str, run: int) -> float:
    """Seconds from the player's start to its panel in front of the probe."""
    work = e2e.scratch(f"bench_panel_hung_{run}_{kind.replace(' ', '_')}")
    e2e.close_window("Bench Probe")
    hang = None if kind == "answering" else 1500  # once the probe is set up
    probe = e2e.Probe(work, title="Bench Probe", hang_after_ms=hang, hang_ms=30000 if hang else None)
    player = None
    try:
        if hang:
            e2e.poll(probe.hung, 10, "the probe to hang")
            if kind == "long hung":
                time.sleep(5.5)  # past the 5 s after which the system takes it for hung
        started = time.monotonic()
        player = e2e.Player(work, ":#S\nIn front of the probe.\n#\n")

        def in_front() -> tuple[int, ...] | None:
            rc, out = e2e.inspect("panel")
            if rc != 0 or out.split()[5] != "1":
                return None
            return tuple(int(v) for v in out.split()[1:5])
        rect = e2e.poll(in_front, 20, "the panel in front", interval=0.01)
        assert rect is not None
        shown = time.monotonic() - started
        e2e.give_panel_x_focus(rect)
        e2e.xdotool("key", "Return")
        player.wait(20)
    finally:
        if player:
            player.kill()
        probe.kill()
    return shown


def hung_opening(runs: int) -> dict[str, list[float]]:
    times: dict[str, list[float]] = {kind: [] for kind in HUNG_KINDS}
    for run in range(runs):
        for kind in HUNG_KINDS:  # side by side: one of each kind per round
            times[kind].append(hung_opening_once(kind, run))
    return times


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--interval", type=int, default=50, help="step interval in ms (default 50)")
    parser.add_argument("--opens", type=int, default=5, help="panels timed as they open (median)")
    parser.add_argument("--panels", type=int, default=1000, help="panels in the memory run (default 1000)")
    parser.add_argument("--wait", type=float, default=5.0, help="seconds of waiting measured")
    parser.add_argument("--hung", type=int, default=5, help="rounds of the hung-program opening (default 5)")
    parser.add_argument("measures", nargs="*", help="open, wait, many, hung (default: all)")
    args = parser.parse_args()
    every = {"open", "wait", "many", "hung"}
    measures = set(args.measures) or every
    if measures - every:
        parser.error(f"unknown measures: {', '.join(sorted(measures - every))}")

    with bench_desktop():
        e2e.check_setup()
        if "open" in measures:
            opens = [open_panel_once(args.interval, r) for r in range(args.opens)]
        if "wait" in measures:
            cpu, probe_cpu = waiting_cpu(args.wait)
        if "many" in measures:
            memory = many_panels(args.panels)
        if "hung" in measures:
            hung = hung_opening(args.hung)

    if "open" in measures:
        median = statistics.median(opens)
        print(f"opening at :={args.interval}, {args.opens} panels: " + ", ".join(f"{o:.1f}" for o in opens)
              + f" ms after the panel command's step (median {median:.1f} ms, {median / args.interval:.2f} "
              f"of the step interval: the panel opens at the next tick, one interval, and takes "
              f"{median - args.interval:.1f} ms more to show)")
    if "wait" in measures:
        print(f"waiting for the viewer, {args.wait:.0f} s: player {cpu * 100:.2f}% of a core, "
              f"an idle kvprobe.exe {probe_cpu * 100:.2f}%")
    if "many" in measures:
        first, last = memory[10], memory[args.panels]
        print(f"resident memory after 10 panels {first} KiB, after {args.panels} {last} KiB "
              f"(ratio {last / first:.3f})")
    if "hung" in measures:
        base = statistics.median(hung["answering"])
        for kind in HUNG_KINDS:
            median = statistics.median(hung[kind])
            print(f"panel in front of the probe, {kind}, {args.hung} rounds: "
                  + ", ".join(f"{t * 1000:.0f}" for t in hung[kind])
                  + f" ms from the player's start (median {median * 1000:.0f} ms, "
                  f"ratio {median / base:.2f} to the answering program)")


if __name__ == "__main__":
    main()
