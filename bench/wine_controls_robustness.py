#!/usr/bin/env python3
"""The robustness table of controls by name (docs/controls.md), measured.

One script, Search > Go To... and the Go To Line dialog's Go To button,
written three ways: by the controls' names (":>"), by the screen pixels
where the three controls stood with notepad restored, and by 1000 x 1000
units of the window in front at those places (as a recorder of positions
writes them: the menu's in the whole window, the button's in the dialog's
client area).  Each is played through korvel.exe on notepad restored,
maximised, moved and, on a desktop of its own, at 144 dpi; each click is
read back from the trace's "on" fields.  Prints the table in Markdown.

    python3 bench/wine_controls_robustness.py

Not a test: CTest does not run it (tests/e2e/test_controls.py holds the
names' landings, restored, maximised and moved).
"""

import re
import subprocess
from pathlib import Path

from korvel_bench import ROOT, bench_desktop, e2e

from korvel_tools.e2e.controls import (BY_NAME, GO_TO, LANDINGS, Reference, by_screen_pixels, by_window_units,
                                       clicks, close_all, control_rect, landed, opening, traced_player,
                                       window_rects)
from korvel_tools.trace_events import Click

PLACEMENTS = ("restored", "maximised", "moved", "144 dpi")
DESKTOP = ROOT / "tools" / "wine-desktop"


def reference(work: Path) -> Reference:
    """The controls' places with notepad restored: Search and its item from
    the trace of a run by name that leaves the dialog open, the dialog's
    button and rectangles read while it is open."""
    close_all()
    player, trace = traced_player(work, ":(notepad.exe\n" + BY_NAME.split(f":W{GO_TO}")[0] + f":W{GO_TO}\n")
    if player.wait(60) != 0:
        raise SystemExit("the reference run failed: " + (work / "player.out").read_text(errors="replace"))
    found = clicks(trace)
    left, top, right, bottom = control_rect(GO_TO, 1)
    notepad, _ = window_rects(e2e.NOTEPAD)
    _, dialog_client = window_rects(GO_TO)
    close_all()
    return Reference([(c.x, c.y) for c in found] + [((left + right) // 2, (top + bottom) // 2)],
                     notepad, dialog_client)


def landing(found: list[Click]) -> str:
    """How many of the three clicks landed, and where the first miss went."""
    hits = 0
    miss = ""
    for i, (cls, ident, text) in enumerate(LANDINGS):
        if i < len(found) and landed(found[i], cls, ident, text):
            hits += 1
            continue
        if i < len(found):
            on = found[i].on
            where = f"{on.window_class} {on.text!r}" if on and on.text else on.window_class if on else "nothing"
            miss = f"; {text!r} missed (on {where})"
        else:
            miss = miss or f"; no click on {text!r} (the dialog never came)"
        break
    return f"{hits} of {len(LANDINGS)}{miss}"


def play(placement: str, script: str, work: Path) -> str:
    close_all()
    first = opening("restored" if placement == "144 dpi" else placement, work)
    player, trace = traced_player(work, first + script)
    try:
        # A script that misses ends with an error when the dialog does not come.
        e2e.poll(lambda: not player.running() or e2e.window_exists(e2e.ERROR_CAPTION), 40,
                 "the run's end or its error box")
        if player.running():
            e2e.answer_error_box(re.compile(".*", re.S))
        player.wait(20)
    finally:
        player.kill()
    result = landing(clicks(trace))
    close_all()
    return result


def desktop(command: str, *args: object) -> None:
    result = subprocess.run([str(DESKTOP), command, *map(str, args)], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=240)
    if result.returncode != 0:
        raise SystemExit(f"tools/wine-desktop {command} failed: {result.stderr}")


def main() -> None:
    work = e2e.scratch("wine_controls_robustness")
    rows: dict[str, list[str]] = {}
    with bench_desktop():
        e2e.check_setup()
        ref = reference(work)
        scripts = [BY_NAME, by_screen_pixels(ref), by_window_units(ref)]
        for placement in PLACEMENTS[:3]:
            rows[placement] = [play(placement, s, work) for s in scripts]
        shared = e2e.env.WINE_DIR
        high = shared.parent / f"{shared.name}-dpi144"
        desktop("start", "--tidy", "--dpi", 144, high)
        try:
            e2e.env.WINE_DIR = high
            rows["144 dpi"] = [play("144 dpi", s, work) for s in scripts]
        finally:
            e2e.env.WINE_DIR = shared
            desktop("stop", high)
    print("| notepad | by name (`:>`) | by screen pixels (`:OSA`, `:M`) | by the window's units (`:OFWV`/`:OFCV`, `:M`) |")
    print("|---|---|---|---|")
    for placement in PLACEMENTS:
        print(f"| {placement} | " + " | ".join(rows[placement]) + " |")
    print(f"\nThe positions: where the controls stood with notepad restored at 96 dpi: {ref.points}")


if __name__ == "__main__":
    main()
