"""Shared set-up of the Wine benches (bench/wine_*.py): the environment, the
desktop they run on, and the measurements more than one of them takes.
Not a benchmark itself: each benchmark imports this, none imports another.

Importing it sets KORVEL_SCRATCH (build/bench-scratch) and KORVEL_WINE_DIR
(build/wine-bench) unless they are set, and brings the end-to-end tests'
helpers (korvel_tools.e2e) along as `e2e`.
"""

import contextlib
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterator, Sequence

ROOT = Path(__file__).resolve().parents[1]
os.environ.setdefault("KORVEL_SCRATCH", str(ROOT / "build" / "bench-scratch"))
if "KORVEL_WINE_DIR" not in os.environ:
    os.environ["KORVEL_WINE_DIR"] = str(ROOT / "build" / "wine-bench")
sys.path.insert(0, str(ROOT / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.desktop import Desktop  # noqa: E402


@contextlib.contextmanager
def bench_desktop() -> Iterator[None]:
    """The desktop named by KORVEL_WINE_DIR if one runs there; else one of
    the bench's own, started here and stopped at the end."""
    desktop = Desktop(os.environ["KORVEL_WINE_DIR"])
    own = not desktop.file("env").is_file()
    if own:
        desktop.lock()
        try:
            if desktop.start() is None:
                raise SystemExit(f"could not start a desktop at {desktop.dir}")
        finally:
            desktop.unlock()
    try:
        yield
    finally:
        if own:
            desktop.lock()
            try:
                desktop.stop()
            finally:
                desktop.unlock()


def timer_ceiling(ticks: int = 200) -> float:
    """How often a 1 ms SetTimer, re-armed at every tick, fires."""
    out = e2e.inspect_out("timer", ticks, timeout=120)
    fields = dict(f.split("=") for f in out.split())
    return float(fields["per_second"])


# ---- a smooth ":M" move over the probe (bench/wine_mouse.py, bench/wine_typing.py) ----

MOVE_INTERVAL = 1
MOVE_START = (150, 150)  # unscaled screen pixels, inside kvprobe's client area,
MOVE_END = (550, 350)    # which spans about (124, 123) to (596, 416)
MOVE_MARK = 0x0200
WM_MOUSEMOVE = 0x0200


def point(lparam: int) -> tuple[int, int]:
    return lparam & 0xFFFF, lparam >> 16


def move_span(steps: int, run: int | str) -> float:
    """Seconds from the first to the last step of one move of `steps` steps:
    the performance counter that the probe reads as it retrieves each of the
    player's WM_MOUSEMOVE messages (those with the mark)."""
    work = e2e.scratch(f"wine_mouse_{steps}_{run}")
    e2e.move_cursor(800, 600)  # off the probe
    probe = e2e.Probe(work)
    try:
        # The jump to the start is one step before the move and not counted.
        script = (f":={MOVE_INTERVAL}\n:OSA\n:M{MOVE_START[0]}|{MOVE_START[1]}\n"
                  f":M{MOVE_END[0]}|{MOVE_END[1]}|{steps}\n")
        rc = e2e.play(work, script, timeout=60 + steps * MOVE_INTERVAL / 1000 * 3)
        if rc != 0:
            raise RuntimeError(f"the player ended with {rc}")

        def moves() -> list[e2e.Message]:
            return [m for m in probe.messages() if m.msg == WM_MOUSEMOVE and m.wparam & MOVE_MARK]
        e2e.poll(lambda: len(moves()) >= steps + 1, 10, f"{steps + 1} moves at the probe")
        got = moves()
    finally:
        probe.close()
    if (len(got) != steps + 1 or point(got[0].lparam) != MOVE_START
            or point(got[-1].lparam) != MOVE_END):
        raise RuntimeError(f"expected the jump to {MOVE_START} and {steps} steps to {MOVE_END}, got "
                           f"{len(got)} moves ending at {point(got[-1].lparam)}")
    steps_only = got[1:]
    return (steps_only[-1].qpc_us - steps_only[0].qpc_us) / 1e6


# A panel the viewer answers with Enter, and what opening one costs: from
# the panel command's step to the panel taking the focus from kvprobe.exe,
# less one step interval (ms).
def press_enter_on_panel() -> None:
    # The panel's X window (titled "") takes the X focus a moment after it opens.
    e2e.poll(lambda: e2e.x_focused_title() == "", 10, "the X focus on the panel")
    e2e.xdotool("key", "Return")


def open_panel_once(interval: int, run: int | str) -> float:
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


# Microseconds per repaint of a DLGTEXT_MEDIUM panel (with `settings`
# before it, e.g. ":R0"), by kvinspect.exe; Continue is clicked at the end.
LOOK_PANEL = ":#M\nA text panel with a few words, as a tutorial shows it.\n#\n"


def repaint_micros(settings: str, repaints: int, run: int | str) -> float:
    work = e2e.scratch(f"wine_look_{run}")
    player = e2e.Player(work, settings + LOOK_PANEL)
    try:
        e2e.poll(lambda: e2e.inspect("panel")[0] == 0, 30, "the panel")
        e2e.inspect_out("redraw", 5)  # settle
        micros = float(e2e.inspect_out("redraw", repaints, timeout=120).strip())
        # Continue, clicked at its centre.
        line = next(ln for ln in e2e.inspect_out("items").split("\n") if ln.split() and ln.split()[0] == "1")
        left, top, right, bottom = (int(v) for v in line.split("|")[0].split()[5:9])
        e2e.xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", "1")
        if player.wait(20) != 0:
            raise RuntimeError("the player did not end cleanly")
        return micros
    finally:
        player.kill()


# ---- tools/play as a user runs it (bench/wine_play.py, bench/wine_tutorial.py) ----

PLAY = ROOT / "tools" / "play"


def timed_play(args: Sequence[object], settings: dict[str, str] | None = None) -> tuple[float, float]:
    """(end-to-end seconds, playing seconds) of one tools/play run with
    `args`, headless (DISPLAY and WINEPREFIX unset), with `settings` added
    to its environment; the playing time is what tools/play reports ("the
    player ran for T s").  A failed run ends the bench with its messages."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    env.update(settings or {})
    start = time.monotonic()
    result = subprocess.run([str(PLAY), *map(str, args)], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True)
    wall = time.monotonic() - start
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise SystemExit(f"tools/play failed ({result.returncode}):\n{err}")
    played = re.search(r"the player ran for ([\d.]+) s", err)
    if not played:
        raise SystemExit(f"tools/play reported no playing time:\n{err}")
    return wall, float(played.group(1))


def warmed_rounds(warm: Callable[[], object], repeat: int, one_round: Callable[[int, Path], None]) -> None:
    """`warm` once (it pays the build check, the prefix and the caches, and
    is not measured), then `one_round(i, folder)` for i in 0..repeat-1, the
    measures of a round taken side by side; `folder` is a temporary folder
    for what the rounds write (their videos), removed at the end."""
    warm()
    with tempfile.TemporaryDirectory() as folder:
        for i in range(repeat):
            one_round(i, Path(folder))
