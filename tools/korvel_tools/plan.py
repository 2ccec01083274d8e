"""The viewer's plan for a real run: the dry run's viewer options (--choose,
--fill, --stop-at-panel; the grammar and the table of cases in
tests/author/viewer-options.cases, which korvel-dry-run's parser is tested
against too) and --read, and carrying them out at each panel with xdotool."""

import re
import time
from typing import Callable, Protocol

from . import trace_events, xwin
from .cmdline import option_name, option_value
from .keymap import Bindings

WORDS_A_MINUTE = 200
LEAST_READING = 1.5  # seconds a panel stays in view at least
TYPING_DELAY_MS = 120  # between the keys of a field's text: a person's pace
KEYMAP_SETTLE = 0.1  # seconds a program is given to read a changed keymap before the key comes
READ_LIMIT = 3600


class Note(Protocol):
    """What the viewer does, told for the captions; closes: the action ends the panel."""

    def __call__(self, text: str, closes: bool = False, /) -> None: ...


def _no_note(text: str, closes: bool = False, /) -> None:
    pass


class PlanError(Exception):
    """A viewer option with a wrong or missing value."""


class Plan:
    def __init__(self) -> None:
        self.choices: list[int] = []
        self.fills: dict[int, str] = {}
        self.stop_at_panel = 0
        self.read: float | None = None  # seconds per panel; None: from its words
        self.given = False  # any viewer option at all: the run has a viewer's plan

    def describe(self) -> str:
        """The plan as the table of cases writes it."""
        parts = []
        if self.choices:
            parts.append("choose " + ",".join(map(str, self.choices)))
        parts += [f"fill {n}={text}" for n, text in sorted(self.fills.items())]
        if self.stop_at_panel:
            parts.append(f"stop {self.stop_at_panel}")
        return " ".join(parts) or "none"

    def reading_time(self, words: int) -> float:
        if self.read is not None:
            return self.read
        return max(LEAST_READING, words * 60.0 / WORDS_A_MINUTE)


def take_option(arg: str, rest: list[str], plan: Plan) -> bool:
    """Takes the viewer option `arg` (its value the first of `rest`, which is
    consumed) into `plan`; False when `arg` is no viewer option.  PlanError
    for a wrong or missing value."""
    name = option_name(arg)
    if name not in ("--choose", "--fill", "--stop-at-panel", "--read"):
        return False
    value = option_value(arg, rest)
    if value is None:
        raise PlanError(f"{name} needs a value")
    plan.given = True
    if name == "--choose":
        if not re.fullmatch(r"[0-9](,[0-9])*", value):
            raise PlanError("--choose takes item numbers 0 to 9 separated by commas")
        plan.choices += [int(c) for c in value.split(",")]
    elif name == "--fill":
        if not re.fullmatch(r"[1-9]=.*", value, re.S):
            raise PlanError(f'--fill takes a field number 1 to 9, "=" and the text: {value}')
        plan.fills[int(value[0])] = value[2:]
    elif name == "--stop-at-panel":
        if not re.fullmatch(r"[0-9]{1,10}", value) or int(value) > 10 ** 9:
            raise PlanError(f"--stop-at-panel takes a panel number (1 is the first; 0: none): {value}")
        plan.stop_at_panel = int(value)
    else:
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", value) or float(value) > READ_LIMIT:
            raise PlanError(f"--read takes the seconds a panel stays in view (0 to {READ_LIMIT}): {value}")
        plan.read = float(value)
    return True


class Panel:
    """One panel as the trace tells it: its "panel KIND LINE WORDS DELAY",
    its "control ..." lines, "panel ready"."""

    def __init__(self, number: int, start: trace_events.PanelStart) -> None:
        self.number = number
        self.kind, self.line, self.words, self.delay = start.kind, start.line, start.words, start.delay
        # "continue", "stop", ("item", n), ("field", n) -> (x, y)
        self.controls: dict[str | tuple[str, int], tuple[int, int]] = {}
        self.place: tuple[int, int, int, int] | None = None  # its window's (left, top, right, bottom), once traced

    def take_control(self, control: trace_events.Control) -> None:
        key: str | tuple[str, int] = control.name if control.number is None else (control.name, control.number)
        self.controls[key] = (control.x, control.y)

    def take_place(self, place: trace_events.PanelPlace) -> None:
        """"panel place LEFT TOP RIGHT BOTTOM": where its window stands."""
        self.place = place.rect

    def waits_for_viewer(self) -> bool:
        return self.delay == 0

    def options_that_answer(self) -> str:
        common = "--read SECONDS or --stop-at-panel N"
        if self.kind == "menu":
            return f"--choose LIST (the item to take), {common}"
        if self.kind == "form":
            return f"--fill N=TEXT (the text of field N), {common}"
        return common


class Viewer:
    """Carries out a plan with real input: each panel stays in view for its
    reading time, its fields are typed at a person's pace, the menu item is
    clicked, then Continue (or Stop)."""

    def __init__(self, plan: Plan, note: Note | None = None) -> None:
        self.plan = plan
        self.menus = 0
        # What the viewer does, for the captions; closes: the action ends the
        # panel, so its caption is shown once the panel has gone.
        self.note: Note = note or _no_note
        self.bindings: Bindings | None = None  # the keycodes bound for characters the keymap lacks

    def release(self) -> None:
        """Gives the keycodes bound for the typing back to the keymap."""
        if self.bindings:
            self.bindings.release()
            self.bindings = None

    def type_text(self, text: str) -> None:
        """Types `text` at a person's pace, each character exactly: what the
        keymap holds (ASCII) through xdotool's typing, any other character
        on a keycode bound to it alone (see keymap.Bindings).  KeymapError
        when no keycode can be bound."""
        for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            if run.isascii():
                xwin.xdotool("type", "--delay", str(TYPING_DELAY_MS), "--", run, timeout=60 + len(run))
                time.sleep(TYPING_DELAY_MS / 1000)
                continue
            if self.bindings is None:
                self.bindings = Bindings()
            code, changed = self.bindings.code_for(run)
            if changed:
                time.sleep(KEYMAP_SETTLE)
            xwin.xdotool("key", str(code))
            time.sleep(TYPING_DELAY_MS / 1000)

    def click(self, at: tuple[int, int], what: str, closes: bool = False) -> None:
        xwin.xdotool("mousemove", at[0], at[1], "click", "1")
        self.note(what, closes)

    def answer(self, panel: Panel, still_open: Callable[[], bool]) -> None:
        """Acts on `panel`; `still_open()` is False once the run has gone on
        without it (an automatic continue, the viewer's way out)."""
        deadline = time.monotonic() + self.plan.reading_time(panel.words)
        while time.monotonic() < deadline:
            if not still_open():
                return
            time.sleep(0.05)
        if not still_open():
            return
        if self.plan.stop_at_panel == panel.number and "stop" in panel.controls:
            self.click(panel.controls["stop"], "Stop", closes=True)
            return
        if panel.kind == "form":
            for n, text in sorted(self.plan.fills.items()):
                at = panel.controls.get(("field", n))
                if not at:
                    continue
                # The field's whole text selected, the typing replaces it.
                xwin.xdotool("mousemove", at[0], at[1], "click", "1")
                time.sleep(0.1)
                xwin.xdotool("key", "End", "shift+Home")
                if text:
                    self.type_text(text)
                else:
                    xwin.xdotool("key", "BackSpace")
                self.note(f'Typed "{text}"' if text else f"Field {n} emptied")
                time.sleep(0.2)
        if panel.kind == "menu":
            choice = self.plan.choices[self.menus] if self.menus < len(self.plan.choices) else 0
            self.menus += 1
            items = sorted(n for k, n in (c for c in panel.controls if isinstance(c, tuple)) if k == "item")
            if choice not in items:
                choice = items[0] if items else 0
            if choice:
                self.click(panel.controls[("item", choice)], f"Item {choice}")
                time.sleep(0.3)
        if "continue" in panel.controls:
            self.click(panel.controls["continue"], "Continue", closes=True)
        else:
            xwin.xdotool("key", "Return")
            self.note("Enter", True)
