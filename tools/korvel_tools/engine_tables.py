"""The engine's tables as the tools and tests read them, parsed from the C++ headers that hold them.

One source for each vocabulary: the panel templates (script/panel_templates.h)
and the key names (script/key_names.h); nothing here repeats their rows.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path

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
