"""Controls by name on notepad, as test_controls.py and bench/wine_controls_robustness.py play them: Search > Go To... and the Go To Line dialog's button, by name or by position, each click read back from the trace's "on" fields."""

import os
from dataclasses import dataclass
from pathlib import Path

from ..trace_events import Click, read_trace
from .player import Player
from .windows import NOTEPAD, close_window, inspect, inspect_out, window_state

GO_TO = "Go To Line"
# Search > Go To... and the dialog's Go To button, all by name, each clicked.
BY_NAME = f":>Search|4\n:BL1:BL0\n:>Go To|4\n:BL1:BL0\n:W{GO_TO}\n:>Go To|4\n:BL1:BL0\n"
# What each click lands on: (class, ID or None for any, text) of the trace's "on" fields.
LANDINGS: list[tuple[str, int | None, str]] = [
    ("menubar", 2, "Search"), ("menuitem", None, "Go To..."), ("Button", 1, "Go To")]
# The window notepad is moved to for the "moved" placement, screen pixels.
MOVED_TO = (340, 260)

Point = tuple[int, int]
Rect = tuple[int, int, int, int]


def close_all() -> None:
    for title in (GO_TO, NOTEPAD):
        close_window(title)


def traced_player(work: Path, script: str) -> tuple[Player, Path]:
    """korvel.exe playing `script`, its trace written into the folder."""
    trace = work / "trace.txt"
    trace.unlink(missing_ok=True)
    before = os.environ.get("KORVEL_TRACE")
    os.environ["KORVEL_TRACE"] = f"Z:{trace}"
    try:
        return Player(work, script), trace
    finally:
        if before is None:
            del os.environ["KORVEL_TRACE"]
        else:
            os.environ["KORVEL_TRACE"] = before


def clicks(trace: Path) -> list[Click]:
    return [e for e in read_trace(trace) if isinstance(e, Click)] if trace.is_file() else []


def landed(click: Click, cls: str, ident: int | None, text: str) -> bool:
    """Whether the click is on the control named, inside its rectangle."""
    on = click.on
    if on is None or on.window_class.lower() != cls.lower() or on.text != text:
        return False
    if ident is not None and on.id != ident:
        return False
    left, top, right, bottom = on.rect
    return left <= click.x < right and top <= click.y < bottom


def landing_faults(found: list[Click]) -> list[str]:
    """What is wrong with the clicks against LANDINGS, as readable lines."""
    if len(found) != len(LANDINGS):
        return [f"{len(found)} clicks, not {len(LANDINGS)}: {found}"]
    return [f"the click at {c.x},{c.y} is on {c.on}, not {cls} {text!r}"
            for c, (cls, ident, text) in zip(found, LANDINGS) if not landed(c, cls, ident, text)]


def control_rect(title: str, ident: int) -> Rect:
    left, top, right, bottom, _ = (int(v) for v in inspect_out("control", title, ident).split())
    return left, top, right, bottom


def window_rects(title: str) -> tuple[Rect, Rect]:
    """The window's rectangle and its client area's, screen pixels."""
    v = [int(x) for x in inspect_out("rect", title).split() if x.lstrip("-").isdigit()]
    return (v[0], v[1], v[2], v[3]), (v[4], v[5], v[6], v[7])


def opening(placement: str, work: Path) -> str:
    """The script's first line for notepad restored, maximised or moved (a
    notepad launched and moved beforehand, then found); "restored" for any
    other placement (a desktop of another DPI)."""
    if placement == "maximised":
        return ":(notepad.exe|1\n"
    if placement == "moved":
        if Player(work, ":(notepad.exe\n").wait(30) != 0:
            raise AssertionError("notepad did not start")
        if inspect("move", NOTEPAD, *MOVED_TO)[0] != 0:
            raise AssertionError("notepad could not be moved")
        return f":<{NOTEPAD}\n"
    return ":(notepad.exe\n"


@dataclass
class Reference:
    """Where the controls stood with notepad restored: each click's screen
    point and, for the script by the window's units, the windows' rectangles."""
    points: list[Point]
    notepad: Rect  # the whole window (":OFW" of the menu bar and its menu)
    dialog_client: Rect  # the Go To Line dialog's client area (":OFC" of its button)


def by_screen_pixels(ref: Reference) -> str:
    """The same clicks at the reference's screen pixels."""
    (sx, sy), (ix, iy), (bx, by) = ref.points
    return (f":OSA\n:M{sx}|{sy}|4\n:BL1:BL0\n:M{ix}|{iy}|4\n:BL1:BL0\n:W{GO_TO}|3\n"
            f":M{bx}|{by}|4\n:BL1:BL0\n")


def design(pixel: int, low: int, high: int) -> int:
    """A pixel's place in 1000 units of the span low..high, as ":S1000|1000" scales."""
    return round((pixel - low) * 1000 / (high - low))


def by_window_units(ref: Reference) -> str:
    """The same clicks in 1000 x 1000 units of the window in front, as a
    recorder of positions writes them: the menu's in the whole window, the
    button's in the dialog's client area."""
    (sx, sy), (ix, iy), (bx, by) = ref.points
    w, d = ref.notepad, ref.dialog_client

    def unit(x: int, y: int, r: Rect) -> str:
        return f"{design(x, r[0], r[2])}|{design(y, r[1], r[3])}"
    return (f":S1000|1000\n:OFWV\n:M{unit(sx, sy, w)}|4\n:BL1:BL0\n:M{unit(ix, iy, w)}|4\n:BL1:BL0\n"
            f":W{GO_TO}|3\n:OFCV\n:M{unit(bx, by, d)}|4\n:BL1:BL0\n")


def zoomed() -> bool:
    return window_state(NOTEPAD).get("zoomed") == 1

