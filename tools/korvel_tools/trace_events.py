"""The player's trace as typed events: one parser, for every tool and test that reads a trace.

The lines and their fields are those of core/trace_events.h, where the
player writes them.  A line this parser does not know gives None (a reader
skips it), and fields after the ones an event is known to have are passed
over, so that a trace from a later player still reads.
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path
from typing import Iterable, Iterator, Optional, Union

Rect = tuple[int, int, int, int]  # left, top, right, bottom, in screen pixels


@dataclass(frozen=True)
class OnControl:
    """The control under a click, or that takes a key or a character:
    " on CLASS ID LEFT TOP RIGHT BOTTOM[ TEXT]"."""
    window_class: str  # blanks written as "_" stay so; "menubar", "menuitem" for menus
    id: int  # 0 when the control has none; a menu bar item's position, a menu item's command
    rect: Rect
    text: str  # as the viewer reads it, line breaks restored; "" when it has none


@dataclass(frozen=True)
class Start:
    script: str


@dataclass(frozen=True)
class Line:
    number: int


@dataclass(frozen=True)
class Window:
    hwnd: int


@dataclass(frozen=True)
class Focus:
    hwnd: int


@dataclass(frozen=True)
class Error:
    text: str  # line breaks restored


@dataclass(frozen=True)
class End:
    code: int


@dataclass(frozen=True)
class PanelStart:
    """"panel KIND LINE WORDS DELAY": a panel about to show."""
    kind: str  # text, menu, form
    line: int
    words: int  # what a viewer reads
    delay: int  # the automatic continue in ms; 0: the panel waits for the viewer


@dataclass(frozen=True)
class PanelPlace:
    """"panel place LEFT TOP RIGHT BOTTOM": where the open panel's window stands."""
    rect: Rect


@dataclass(frozen=True)
class Control:
    """"control NAME X Y" or "control NAME N X Y": a control of the open panel."""
    name: str  # continue, stop, item, field
    number: Optional[int]  # an item's or a field's number; None for continue and stop
    x: int
    y: int


@dataclass(frozen=True)
class PanelReady:
    pass


@dataclass(frozen=True)
class Key:
    code: int  # the virtual-key code
    mods: str  # "ctrl", "alt", "shift" joined by "+", or "-"
    caret: Optional[Rect] = None
    on: Optional[OnControl] = None


@dataclass(frozen=True)
class Click:
    button: str  # L, R, M
    double: bool
    x: int
    y: int
    caret: Optional[Rect] = None
    on: Optional[OnControl] = None


@dataclass(frozen=True)
class Char:
    code: int  # the Unicode scalar value
    on: Optional[OnControl] = None

    @property
    def character(self) -> str:
        return chr(self.code)


Event = Union[Start, Line, Window, Focus, Error, End, PanelStart, PanelPlace, Control, PanelReady, Key, Click,
              Char]


def _int(word: str) -> Optional[int]:
    """A decimal number, signed or not; None for anything else."""
    digits = word[1:] if word[:1] == "-" else word
    return int(word) if digits.isdigit() and digits.isascii() else None


def _unescaped(text: str) -> str:
    return text.replace("\\n", "\n")


def _split(text: str, count: int) -> tuple[list[str], str]:
    """The first `count` blank-separated words of `text` and the rest of it
    (with its blanks kept); fewer words when it has fewer."""
    if not text:
        return [], ""
    parts = text.split(" ", count)
    if len(parts) > count:
        return parts[:count], parts[count]
    return parts, ""


def _numbers(words: list[str], count: int) -> Optional[list[int]]:
    if len(words) != count:
        return None
    values = [_int(w) for w in words]
    return None if any(v is None for v in values) else [v for v in values if v is not None]


def _on_control(text: str) -> Optional[OnControl]:
    """The ON fields from "on CLASS ID LEFT TOP RIGHT BOTTOM[ TEXT]"."""
    words, rest = _split(text, 7)
    if len(words) < 7 or words[0] != "on":
        return None
    numbers = _numbers(words[2:7], 5)
    if numbers is None:
        return None
    ident, left, top, right, bottom = numbers
    return OnControl(words[1], ident, (left, top, right, bottom), _unescaped(rest))


def _caret_and_on(text: str) -> tuple[Optional[Rect], Optional[OnControl]]:
    """The optional CARET (four numbers) and ON fields that end a key's or
    a click's line; what follows that this parser does not know is passed over."""
    caret: Optional[Rect] = None
    words, rest = _split(text, 4)
    numbers = _numbers(words, 4)
    if numbers is not None:
        caret = (numbers[0], numbers[1], numbers[2], numbers[3])
        text = rest
    return caret, _on_control(text) if text.startswith("on ") else None


def parse(line: str) -> Optional[Event]:
    """The event of one trace line (without its newline), or None for a line
    that is no event this parser knows."""
    name, blank, rest = line.partition(" ")
    if name == "error" and blank:
        return Error(_unescaped(rest))
    if name == "start" and blank:
        return Start(rest)
    if name == "panel" and rest == "ready":
        return PanelReady()
    if name in ("line", "window", "focus", "end"):
        value = _int(rest.partition(" ")[0])
        if value is None:
            return None
        return Line(value) if name == "line" else Window(value) if name == "window" else \
            Focus(value) if name == "focus" else End(value)
    if name == "panel" and rest.startswith("place "):
        numbers = _numbers(_split(rest, 5)[0][1:], 4)
        return PanelPlace((numbers[0], numbers[1], numbers[2], numbers[3])) if numbers else None
    if name == "panel":
        words, _ = _split(rest, 4)
        numbers = _numbers(words[1:], 3)
        return PanelStart(words[0], *numbers) if numbers else None
    if name == "control":
        words, _ = _split(rest, 4)
        if words[:1] == ["item"] or words[:1] == ["field"]:
            numbers = _numbers(words[1:], 3)
            return Control(words[0], *numbers) if numbers else None
        numbers = _numbers(words[1:3], 2)
        return Control(words[0], None, *numbers) if numbers and words[0] else None
    if name == "key":
        words, tail = _split(rest, 2)
        code = _int(words[0]) if len(words) == 2 else None
        if code is None or code < 0:
            return None
        return Key(code, words[1], *_caret_and_on(tail))
    if name == "click":
        double = rest.split(" ", 2)[1:2] == ["double"]
        words, tail = _split(rest, 4 if double else 3)
        numbers = _numbers(words[-2:], 2) if len(words) >= 3 else None
        if numbers is None or len(words[0]) != 1:
            return None
        return Click(words[0], double, numbers[0], numbers[1], *_caret_and_on(tail))
    if name == "char":
        words, tail = _split(rest, 1)
        code = _int(words[0]) if words else None
        if code is None or not 0 <= code <= 0x10FFFF:
            return None
        return Char(code, _on_control(tail) if tail.startswith("on ") else None)
    return None


def parse_lines(lines: Iterable[str]) -> Iterator[Event]:
    """The events of `lines`, the lines of no known event left out."""
    for line in lines:
        event = parse(line)
        if event is not None:
            yield event


def read_trace(path: Union[str, Path]) -> list[Event]:
    """The events of a trace file as the player wrote it."""
    text = Path(path).read_bytes().decode("utf-8", "replace")
    return list(parse_lines(line.rstrip("\r") for line in text.split("\n")))
