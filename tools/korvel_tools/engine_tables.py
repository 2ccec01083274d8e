"""The engine's tables as the tools and tests read them, parsed from the C++ headers that hold them.

One source for each vocabulary: the panel templates (script/panel_templates.h)
and the key names (author/key_names.h); nothing here repeats their rows.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path
from typing import Optional

ROOT = Path(__file__).resolve().parents[2]


class TableError(Exception):
    """A header whose table cannot be read."""


@dataclass(frozen=True)
class PanelTemplate:
    kind: str  # text, menu, form
    size: str  # the size letter behind the panel command
    name: str  # the dialog template


def _table(header: Path, name: str) -> str:
    """The text between the braces of the array `name` in `header`."""
    text = header.read_text(encoding="utf-8")
    m = re.search(rf"\b{re.escape(name)}\[\]\s*=\s*\{{(.*?)\n\}};", text, re.S)
    if not m:
        raise TableError(f"{header}: no table {name}")
    return m.group(1)


@lru_cache(maxsize=None)
def panel_templates(root: Path = ROOT) -> tuple[PanelTemplate, ...]:
    """Every template with its kind and size letter, in the table's order."""
    rows = re.findall(r"\{PanelKind::(\w+), '(.)', \"(\w+)\"\}", _table(root / "script" / "panel_templates.h",
                                                                       "PanelTemplates"))
    if not rows:
        raise TableError("script/panel_templates.h: PanelTemplates has no rows")
    return tuple(PanelTemplate(kind.lower(), size, name) for kind, size, name in rows)


def size_letters(kind: str, root: Path = ROOT) -> str:
    """The size letters a panel of `kind` takes, in the table's order ("LMSWN")."""
    return "".join(t.size for t in panel_templates(root) if t.kind == kind)


@dataclass(frozen=True)
class KeyName:
    code: int  # the virtual-key code
    told: Optional[str]  # the dry run's name
    caption: Optional[str]  # a caption's name


def _c_string(token: str) -> Optional[str]:
    """A C string literal's text ("\\\\" is a backslash), None for nullptr."""
    if token == "nullptr":
        return None
    return re.sub(r"\\(.)", r"\1", token[1:-1])


@lru_cache(maxsize=None)
def key_names(root: Path = ROOT) -> tuple[KeyName, ...]:
    """Every named key, in the table's order."""
    string = r'(nullptr|"(?:[^"\\]|\\.)*")'
    rows = re.findall(rf"\{{0x([0-9A-Fa-f]+), {string}, {string}\}}",
                      _table(root / "author" / "key_names.h", "KeyNames"))
    if not rows:
        raise TableError("author/key_names.h: KeyNames has no rows")
    return tuple(KeyName(int(code, 16), _c_string(told), _c_string(caption)) for code, told, caption in rows)
