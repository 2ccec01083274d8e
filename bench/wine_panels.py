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

    python3 bench/wine_panels.py [--interval MS] [--opens N] [--panels N]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))

from korvel_bench import bench_desktop, e2e  # noqa: E402  (sets up the environment)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def player_pid(player):
    """The Linux process of korvel.exe: wine runs the program in the process
    it was started as."""
    def started():
        return b"korvel.exe" in Path(f"/proc/{player.process.pid}/cmdline").read_bytes()
    e2e.poll(started, 10, "the player's process")
    return player.process.pid


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def press_enter_on_panel():
    # The panel's X window (titled "") takes the X focus a moment after it opens.
    e2e.poll(lambda: e2e.x_focused_title() == "", 10, "the X focus on the panel")
    e2e.xdotool("key", "Return")


def open_panel_once(interval, run):
    work = e2e.scratch(f"bench_panel_open_{run}")
    probe = e2e.Probe(work)
    player = e2e.Player(work, f":={interval}\na:#S\nTimed.\n#\n")
    try:
        e2e.poll(lambda: any(c.startswith("killfocus") for c in e2e.log_comments(probe.log)), 20,
                 "the panel taking the focus")
        lost = [int(c.split()[1]) for c in e2e.log_comments(probe.log) if c.startswith("killfocus")][0]
        typed = [m.qpc_us for m in probe.chars()][0]
        press_enter_on_panel()
        player.wait(20)
    finally:
        player.kill()
        probe.close()
    return (lost - typed) / 1000 - interval


def waiting_cpu(seconds):
    work = e2e.scratch("bench_panel_wait")
    probe = e2e.Probe(work)
    player = e2e.Player(work, ":#S\nWaiting for the viewer.\n#\n")
    try:
        e2e.poll(lambda: e2e.spy("panel")[0] == 0, 20, "the panel")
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


def many_panels(count):
    work = e2e.scratch("bench_panel_many")
    probe = e2e.Probe(work)
    script = (":=1\n:LTop\n:#S\nOne of many.\n#\n:*S\nChoose\n1Top|Again\n2Top|Again too\n*\n")
    # Each pass is a text and a menu panel; the form is left out so that
    # the Enter presses have nothing to type into.
    player = e2e.Player(work, script)
    seen = {}
    try:
        pid = player_pid(player)

        def panels():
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--interval", type=int, default=50, help="step interval in ms (default 50)")
    parser.add_argument("--opens", type=int, default=5, help="panels timed as they open (median)")
    parser.add_argument("--panels", type=int, default=1000, help="panels in the memory run (default 1000)")
    parser.add_argument("--wait", type=float, default=5.0, help="seconds of waiting measured")
    args = parser.parse_args()

    with bench_desktop():
        e2e.check_setup()
        opens = [open_panel_once(args.interval, r) for r in range(args.opens)]
        cpu, probe_cpu = waiting_cpu(args.wait)
        memory = many_panels(args.panels)

    median = statistics.median(opens)
    print(f"opening at :={args.interval}, {args.opens} panels: " + ", ".join(f"{o:.1f}" for o in opens)
          + f" ms after the panel command's step (median {median:.1f} ms, {median / args.interval:.2f} "
          f"of the step interval: the panel opens at the next tick, one interval, and takes "
          f"{median - args.interval:.1f} ms more to show)")
    print(f"waiting for the viewer, {args.wait:.0f} s: player {cpu * 100:.2f}% of a core, "
          f"an idle kvprobe.exe {probe_cpu * 100:.2f}%")
    first, last = memory[10], memory[args.panels]
    print(f"resident memory after 10 panels {first} KiB, after {args.panels} {last} KiB "
          f"(ratio {last / first:.3f})")


if __name__ == "__main__":
    main()
