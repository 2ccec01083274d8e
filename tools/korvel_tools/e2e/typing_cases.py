"""The typing's cases (tests/typing.cases), shared with the unit tests: each case's script, what each step posts,
and the messages as a probe under Wine receives them."""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

from .env import ROOT

CASES = ROOT / "tests" / "typing.cases"
KINDS = {"char": 0x102, "keydown": 0x100, "keyup": 0x101, "syskeydown": 0x104, "syskeyup": 0x105}
MODIFIERS = {0x10: 1, 0x11: 2, 0x12: 4}  # Shift, Control, Alt: their bits in the probe's key state

Arrival = tuple[int, int, int, "int | None"]  # message, wParam, lParam, modifiers held (None: any)


class CasesError(Exception):
    """A line of the cases that is not written as the file's head says."""


@dataclass(frozen=True)
class Item:
    """One event of a step: a posted message, a key state set, or a pump."""
    what: str  # "post", "down", "up", "pump"
    message: int = 0
    code: int = 0
    lparam: int = 0


@dataclass(frozen=True)
class TypingCase:
    name: str
    script: str
    steps: tuple[tuple[Item, ...], ...]
    unit_only: str | None = None  # why it cannot run under Wine as written


def _unquoted(text: str, where: str) -> str:
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise CasesError(f"{where}: the script is not in double quotes")
    escapes = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}

    def one(m: re.Match[str]) -> str:
        body = m.group(1)
        return chr(int(body[1:], 16)) if body[0] == "x" else escapes[body]
    return re.sub(r'\\(x[0-9A-Fa-f]{2}|[nrt\\"])', one, text[1:-1])


def _item(text: str, where: str) -> Item:
    words = text.split()
    try:
        if words == ["pump"]:
            return Item("pump")
        if len(words) == 2 and words[0] in ("down", "up"):
            return Item(words[0], code=int(words[1], 16))
        if len(words) == 3 and words[0] in KINDS:
            return Item("post", KINDS[words[0]], int(words[1], 16), int(words[2], 16))
    except ValueError:
        pass
    raise CasesError(f"{where}: no such item: {text!r}")


def read_cases(path: Path = CASES) -> list[TypingCase]:
    """Every case of the file, in its order."""
    cases: list[TypingCase] = []
    name: str | None = None
    script: str | None = None
    steps: list[tuple[Item, ...]] = []
    unit_only: str | None = None

    def finish() -> None:
        nonlocal name, script, unit_only
        if name is None:
            return
        if script is None:
            raise CasesError(f"{path}: the case {name!r} has no script")
        cases.append(TypingCase(name, script, tuple(steps), unit_only))
        name, script, unit_only = None, None, None
        steps.clear()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.name}:{number}"
        if not line.strip():
            finish()
            continue
        if line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            finish()
            name = rest
        elif name is None:
            raise CasesError(f"{where}: a line outside a case")
        elif word == "script":
            script = _unquoted(rest, where)
        elif word == "step":
            steps.append(tuple(_item(i, where) for i in rest.split(", ")) if rest else ())
        elif word == "unit-only":
            unit_only = rest
        else:
            raise CasesError(f"{where}: no such line: {line!r}")
    finish()
    return cases


def arrivals(case: TypingCase) -> list[Arrival]:
    """The case's messages as the receiving window takes them: a modifier's
    own with any key state, every other with the modifiers down at the
    pump that follows its posting."""
    out: list[Arrival] = []
    held = 0
    waiting: list[int] = []  # indexes in out whose key state the next pump sets
    for step in case.steps:
        for item in step:
            if item.what == "post":
                out.append((item.message, item.code, item.lparam, None))
                if item.code not in MODIFIERS or item.message == KINDS["char"]:
                    waiting.append(len(out) - 1)
            elif item.what in ("down", "up"):
                bit = MODIFIERS.get(item.code, 0)
                held = held | bit if item.what == "down" else held & ~bit
            else:
                for i in waiting:
                    out[i] = out[i][:3] + (held,)
                waiting.clear()
    return out
