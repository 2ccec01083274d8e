#!/usr/bin/env python3
"""Long runs and the way out, for the Windows build under Wine.

Three measurements, each printed with the figures it is compared with in
the same run:
  - soak: the player's handle count and resident memory after SMALL and
    after PAIRS pairs of ":(kvprobe.exe" and ":)" in one run (flat is the
    goal; Wine's notepad does not end on the posted WM_DESTROY of ":)", so
    the probe stands in for it); handles are counted from outside (kvinspect.exe handles), memory is
    VmRSS of the player's process.  GDI objects cannot be counted here:
    GetGuiResources answers 0 under Wine 8.
  - wayout: the time from the viewer's second Escape (xdotool) to the end of
    the player's process, against the time the player takes to end by
    itself at the end of a script.
  - hung: the time a ":<" step costs on a program that has stopped handling
    messages, freshly hung (the player's bounded wait runs out) and hung for
    longer than 5 s (the system calls it hung at once), against the same
    step on a program that answers.
  - bigscript: the player's resident memory while it reads through a script
    of 1 MB and one of BIG MB (a go-to to a label at its end).

    python3 bench/wine_soak.py [--pairs N] [--repeat N] [--big-mb N] [PART...]

Needs the Windows build (build/windows, or KORVEL_WINDOWS_DIR) and Wine.
Uses the desktop named by KORVEL_WINE_DIR if one runs there, else starts its
own in build/wine-bench and stops it at the end.  Not a test: CTest does not
run it.  2,000 pairs took 16 minutes on this machine.
"""

import argparse
import statistics
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
from korvel_bench import bench_desktop, e2e  # noqa: E402  (sets up the environment)

PLAYER_TITLE = "Korvel 1.3 - help@korvel.example"
SMALL = 20
# After ":)" a pause of 150 ms lets the closed probe end: the next launch
# would take it, still active, for the new one.
PAIR = ":(kvprobe.exe soak.log|0\n:)\n:=150\n:LPause\n:=1\n"
SLOW = ":=40\n" + ("a" * 200 + "\n") * 3


def rss_kb(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def marker(title: str, seconds: int = 3) -> str:
    return f":(kvprobe.exe {title.replace(' ', '')}.log {title}|0\n:={seconds * 1000}\na\n:=1\n:)\n"


def soak(pairs: int) -> None:
    work = e2e.scratch("wine_soak")
    while e2e.window_exists("Korvel Probe"):  # the launch would take one in front for its own
        e2e.inspect("kill", "Korvel Probe")
    script = PAIR * SMALL + marker("Soak Small") + PAIR * (pairs - SMALL) + marker("Soak Large")
    player = e2e.Player(work, script)
    try:
        start = time.monotonic()
        e2e.wait_window("Soak Small", 120)
        small = (int(e2e.inspect_out("handles", PLAYER_TITLE)), rss_kb(player.process.pid))
        e2e.wait_window("Soak Large", 60 + pairs * 5)
        large = (int(e2e.inspect_out("handles", PLAYER_TITLE)), rss_kb(player.process.pid))
        seconds = time.monotonic() - start
        if player.wait(60) != 0:
            raise RuntimeError("the player ended with an error")
    finally:
        player.kill()
    print(f"soak: {pairs} pairs in {seconds:.0f} s ({seconds / pairs * 1000:.0f} ms a pair)")
    print(f"{'after':>12} {'handles':>8} {'RSS kB':>8}")
    print(f"{SMALL:>6} pairs {small[0]:>8} {small[1]:>8}")
    print(f"{pairs:>6} pairs {large[0]:>8} {large[1]:>8}")
    print(f"ratio {pairs}/{SMALL}: handles {large[0] / small[0]:.3f}, RSS {large[1] / small[1]:.3f}; "
          "GDI objects: not measurable under Wine")


def wait_exit(process: "subprocess.Popen[bytes]", timeout: float = 30) -> float:
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > deadline:
            raise RuntimeError("the player did not end")
        time.sleep(0.001)
    return time.monotonic()


def wayout(repeat: int) -> None:
    work = e2e.scratch("wine_wayout")
    probe = e2e.Probe(work)
    escape: list[float] = []
    natural: list[float] = []
    sent: list[float] = []
    try:
        for _ in range(repeat):
            typed = len(probe.chars())
            player = e2e.Player(work, SLOW)
            # Once a character has arrived, the input is locked.
            e2e.poll(lambda: len(probe.chars()) > typed, 15, "typing")
            e2e.give_x_focus(probe.title)
            # The second Escape goes out during xdotool's run, a few ms before
            # it returns: measured from its start, an upper bound, beside the
            # time xdotool itself takes.
            pressed = time.monotonic()
            e2e.xdotool("key", "Escape", "Escape")
            sent.append(time.monotonic() - pressed)
            escape.append(wait_exit(player.process) - pressed)
            player.output.close()
            # The same player ending by itself: from its last step to its exit.
            before = len(probe.chars())
            player = e2e.Player(work, ":=40\nab\n")
            e2e.poll(lambda: len(probe.chars()) >= before + 2, 15, "the last character")
            last = time.monotonic()
            natural.append(wait_exit(player.process) - last)
            player.output.close()
    finally:
        probe.close()
    print(f"wayout: medians of {repeat} runs")
    print(f"  start of xdotool's two Escapes to the player's end: {statistics.median(escape) * 1000:.0f} ms "
          f"(worst {max(escape) * 1000:.0f} ms); xdotool alone takes {statistics.median(sent) * 1000:.0f} ms")
    print(f"  last character to the end of a script that ends by itself: "
          f"{statistics.median(natural) * 1000:.0f} ms")
    print(f"  ratio: {statistics.median(escape) / statistics.median(natural):.2f}")


def timed_find(work: Path, title: str, expect_box: bool) -> float:
    player = e2e.Player(work, f":<{title}|3\n")
    start = time.monotonic()
    try:
        if expect_box:
            e2e.poll(lambda: e2e.window_exists(e2e.ERROR_CAPTION), 30, "the error box", interval=0.01)
            seconds = time.monotonic() - start
            e2e.poll(lambda: e2e.x_focused_title() == e2e.ERROR_CAPTION, 10, "the box's focus")
            e2e.xdotool("key", "Return")
        else:
            wait_exit(player.process)
            seconds = time.monotonic() - start
        player.wait(30)
    finally:
        player.kill()
    return seconds


def hung(repeat: int) -> None:
    work = e2e.scratch("wine_hung")
    answering: list[float] = []
    fresh: list[float] = []
    old: list[float] = []
    for run in range(repeat):
        probe = e2e.Probe(work, title="Answering Probe", log=f"answering{run}.log")
        answering.append(timed_find(work, "Answering Probe", False))
        probe.kill()
        probe = e2e.Probe(work, title="Hung Probe", log=f"hung{run}.log", hang_after_ms=200)
        try:
            e2e.poll(probe.hung, 10, "the probe to hang")
            fresh.append(timed_find(work, "Hung Probe", True))
            time.sleep(max(0.0, 6 - fresh[-1]))
            old.append(timed_find(work, "Hung Probe", True))
        finally:
            probe.kill()
    a, f, o = (statistics.median(x) for x in (answering, fresh, old))
    print(f"hung: medians of {repeat} runs, from the player's start to the step's end (or its error box)")
    print(f"  answering program: {a * 1000:.0f} ms")
    print(f"  freshly hung:      {f * 1000:.0f} ms (worst {max(fresh) * 1000:.0f} ms), "
          f"{f - a:+.2f} s against answering")
    print(f"  hung for over 5 s: {o * 1000:.0f} ms, {o - a:+.2f} s against answering")


def big_script(mb: int) -> None:
    work = e2e.scratch("wine_bigscript")
    probe = e2e.Probe(work)
    results: list[tuple[int, int, float]] = []
    try:
        for size in (1, mb):
            line = b"filler text that is never typed, only read past by the go-to\n"
            with open(work / f"big{size}.txt", "wb") as f:
                f.write(b":GEnd\n")
                for _ in range(size * 1024 * 1024 // len(line)):
                    f.write(line)
                f.write(b":LEnd\n:=3000\nz\n")
            before = len(probe.chars())
            player = e2e.Player(work, None, f"big{size}.txt")
            start = time.monotonic()
            peak = 0
            while player.running() and len(probe.chars()) == before:
                peak = max(peak, rss_kb(player.process.pid))
                time.sleep(0.05)
            seconds = time.monotonic() - start
            if player.wait(60) != 0:
                raise RuntimeError("the player ended with an error")
            results.append((size, peak, seconds))
    finally:
        probe.close()
    print("bigscript: resident memory while the go-to reads through the script")
    for size, peak, seconds in results:
        print(f"  {size:>4} MB: peak RSS {peak} kB, {seconds:.1f} s to the label")
    print(f"  ratio {mb} MB / 1 MB: {results[1][1] / results[0][1]:.3f}")


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--pairs", type=int, default=2000, help="launch and close pairs (default 2000)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of wayout and hung (median)")
    parser.add_argument("--big-mb", type=int, default=100, help="the big script's size (default 100)")
    parser.add_argument("parts", nargs="*", default=["soak", "wayout", "hung", "bigscript"],
                        choices=["soak", "wayout", "hung", "bigscript"])
    args = parser.parse_args()

    with bench_desktop():
        e2e.check_setup()
        for part in args.parts:
            if part == "soak":
                soak(max(args.pairs, SMALL + 1))
            elif part == "wayout":
                wayout(args.repeat)
            elif part == "hung":
                hung(args.repeat)
            else:
                big_script(args.big_mb)


if __name__ == "__main__":
    main()
