"""Captions burnt into a recording (--captions): their moments from the player's trace as tools/play reads it, their places clear of every panel open while they show, drawn (with the cuts of --idle-limit) by ffmpeg's filters."""

from __future__ import annotations

import re
from pathlib import Path
from typing import Any, Optional, Sequence

from .engine_tables import key_names
from .trace_events import Rect

Band = tuple[Any, ...]  # rows (from, to) a caption keeps clear of, "panel" after them for a panel's
Group = tuple[float, float, str, int]  # (start, end, text, y) of a caption shown

LEAST_SHOWN = 0.6  # seconds a caption stays at least
SHOWN = 1.2        # seconds a caption stays when nothing follows it
FONT_SIZE = 32     # pixels: about 24 pixels from the top of a capital to the foot of a "g"

# A caption's name of each key that has one (author/key_names.h, which the dry run's names share).
KEY_NAMES = {key.code: key.caption for key in key_names() if key.caption}


def key_caption(code: int, mods: str) -> str:
    """"Ctrl+End", "Alt+F", "Enter", "F1" for a traced key."""
    if code in KEY_NAMES:
        name = KEY_NAMES[code]
    elif 0x30 <= code <= 0x39 or 0x41 <= code <= 0x5A:
        name = chr(code)
    else:
        name = f"key {code}"
    prefix = "" if mods == "-" else "+".join(m.capitalize() for m in mods.split("+")) + "+"
    return prefix + name


TOP_Y = 24  # pixels from the top of the screen to a caption put at the top
BOX_BORDER = 10  # pixels of the caption's box around its text
GAP = 4  # pixels kept free between a caption's box and what it keeps clear of
PANEL_MARGIN = 24  # pixels of a panel around the centres of its controls


def bottom_y(height: int) -> int:
    """Where a caption low on the screen starts: above the taskbar's place."""
    return height - FONT_SIZE * 3


def usable_caret(caret: Rect | None) -> Rect | None:
    """The caret's screen rectangle (left, top, right, bottom) that the
    player adds to a key's or a click's line, or None when the line has
    none or it encloses nothing."""
    if caret is None:
        return None
    left, top, right, bottom = caret
    return caret if right >= left and bottom > top else None


def caret_band(caret: tuple[int, int, int, int]) -> tuple[int, int]:
    """The rows a caption keeps clear of for a caret: its own, and a line
    above and below it, where the key being named (Enter, an arrow) may
    take it while the caption shows."""
    line = max(caret[3] - caret[1], 1)
    return (caret[1] - line, caret[3] + line)


def panel_band(height: int, panel_ys: Sequence[int]) -> tuple[float, float]:
    """The rows an open panel may take, from the centres of its controls:
    the lower half and up to its highest control when one of them lies in
    the lower half, else the upper half and down to its lowest control."""
    if any(y > height / 2 for y in panel_ys):
        return (min(min(panel_ys) - PANEL_MARGIN, height / 2), height)
    return (0, max(max(panel_ys) + PANEL_MARGIN, height / 2))


def caption_y(height: int, bands: Sequence[tuple]) -> int:
    """The top of a caption's text: low on the screen, else at the top, else
    the lowest place in between, so that its box covers none of `bands`
    (rows from, to).  Where every place covers one, the caption goes where
    it would go for the panels' bands alone (those marked "panel"): a panel
    is what the viewer reads and answers, a caret is one line."""
    box = FONT_SIZE + 2 * BOX_BORDER

    def clear(y: float, of: Sequence[tuple]) -> bool:
        return all(y + FONT_SIZE + BOX_BORDER + GAP <= a or y - BOX_BORDER - GAP >= b for a, b, *_ in of)

    low, high = bottom_y(height), TOP_Y
    between = sorted({int(a) - FONT_SIZE - BOX_BORDER - GAP for a, *_ in bands} |
                     {int(b) + BOX_BORDER + GAP for _, b, *_ in bands}, reverse=True)
    places = [low, high] + [y for y in between if BOX_BORDER <= y <= height - box + BOX_BORDER]
    for y in places:
        if clear(y, bands):
            return y
    panels = [band for band in bands if band[2:] == ("panel",)]
    return low if clear(low, panels) else high


Caret = Rect
# A caption's moment: (seconds on the capture's clock, text, the open
# panel's controls' y or None, the caret's screen rectangle or None).
Item = tuple[float, str, Optional[Sequence[int]], Optional[Caret]]


class PanelLife:
    """A panel from the moment the trace says it is about to show until the
    trace goes on past it (the clock of the capture), with the y of its
    controls' centres: a caption that shows at any moment of that keeps
    clear of it, also while it opens and closes."""

    OPENING = 0.1  # seconds taken before the panel's line, for the trace read late
    CLOSING = 0.5  # seconds taken after the trace went on: the panel's window goes and the screen repaints

    def __init__(self, opened: float, kind: str = "text", line: int = 0, text: str = "") -> None:
        self.opened = opened
        self.closed: Optional[float] = None
        self.ys: list[int] = []
        self.place: Optional[tuple[int, int, int, int]] = None  # its window's rectangle, when traced
        self.kind, self.line, self.text = kind, line, text

    def band(self, height: int) -> Optional[tuple]:
        """The rows the panel takes: its window's, a gap around them; else,
        from its controls' centres, the half of the screen they lie in."""
        if self.place:
            return (self.place[1] - GAP, self.place[3] + GAP, "panel")
        if self.ys:
            return (*panel_band(height, self.ys), "panel")
        return None

    def span(self, end: float) -> tuple[float, float]:
        """From when to when the panel may be on the screen; `end` when it never closed."""
        closed = end if self.closed is None else self.closed + self.CLOSING
        return (self.opened - self.OPENING, closed)


def obstacles(height: int, panel_ys: Optional[Sequence[int]], caret: Optional[Caret]) -> list[Band]:
    """The bands a caption keeps clear of: the open panel's (its controls'
    centres, `panel_ys`, or None) and the caret's (or None)."""
    bands: list[Band] = []
    if panel_ys:
        bands.append((*panel_band(height, panel_ys), "panel"))
    if caret is not None:
        bands.append(caret_band(caret))
    return bands


def click_caption(button: str, double: bool) -> str:
    which = {"L": "", "R": "Right ", "M": "Middle "}.get(button, "")
    return f"{which}{'double-' if double else ''}click".capitalize()


def caption_groups(items: Sequence[Item], height: int,
                   lives: Sequence[PanelLife] = ()) -> list[tuple[float, float, str, int]]:
    """(start, end, text, y) from (time, text, panel_ys, caret) items: a
    caption stays SHOWN seconds, or up to the next one but LEAST_SHOWN at
    least.  One that comes sooner than that is shown from its own moment on
    together with the parts before it (never earlier: a "Typed" caption
    waits for its typing), and the one before ends there, so that no two
    show at once.  Its place (caption_y) keeps clear of the panel and the
    caret of each of its parts, of every panel of `lives` that is on the
    screen at any moment while it shows, and of the caret that the next
    item finds while it still shows, since that is where the last part
    left it."""
    groups: list[list] = []  # [start, end, text, bands]
    for at, text, panel_ys, caret in sorted(items, key=lambda i: i[0]):
        bands = obstacles(height, panel_ys, caret)
        if groups and at - groups[-1][0] < LEAST_SHOWN:
            last = groups[-1]
            parts = (last[2] + "   " + text).split("   ")[-5:]
            last[1] = at
            groups.append([at, at + SHOWN, "   ".join(parts), last[3] + bands])
            continue
        if groups:
            last = groups[-1]
            if caret is not None and at < last[1]:
                last[3] = last[3] + [caret_band(caret)]
            last[1] = min(last[1], max(at, last[0] + LEAST_SHOWN))
        groups.append([at, at + SHOWN, text, bands])
    placed = []
    for start, end, text, bands in groups:
        if end <= start:
            continue
        for life in lives:
            a, b = life.span(end)
            band = life.band(height)
            if band and a < end and b > start:
                bands = bands + [band]
        placed.append((start, end, text, caption_y(height, bands)))
    return placed


def shifted(at: float, cuts: Sequence[tuple[float, float]]) -> float:
    """A time of the raw capture on the clock of the video with `cuts` removed."""
    gone = 0.0
    for start, end in cuts:
        if at >= end:
            gone += end - start
        elif at > start:
            return start - gone
    return at - gone


def filter_path(path: Path | str) -> str:
    """A file's name as an option value in ffmpeg's filter script: quoted
    for the option's parser (a quote as '\\''), then each of the
    graph's own special characters escaped with a backslash, since the
    graph's parser reads the text first."""
    quoted = "'" + str(path).replace("'", "'\\''") + "'"
    return re.sub(r"([\\'\[\],;])", r"\\\1", quoted)


def drawtext(textfile: Path | str, y: int, a: float, b: float) -> str:
    """The drawtext filter of one caption: its text read from `textfile`
    as written, nothing in it expanded ("50% off", "%{pts}" stay so)."""
    return (f"drawtext=textfile={filter_path(textfile)}:expansion=none:fontsize={FONT_SIZE}:"
            f"fontcolor=white:box=1:boxcolor=black@0.75:boxborderw={BOX_BORDER}:x=(w-text_w)/2:y={y}:"
            f"enable='between(t,{a:.3f},{b:.3f})'")


def filter_script(work: Path | str, groups: Sequence[tuple[float, float, str, int]],
                  cuts: Sequence[tuple[float, float]], fps: int = 25) -> Optional[Path]:
    """ffmpeg's filter for the encoding: the cuts, then the captions; None
    when there is nothing to do.  Caption texts go through files, so that
    no character of them means anything to the filter."""
    filters = []
    if cuts:
        between = "+".join(f"between(t,{a:.3f},{b:.3f})" for a, b in cuts)
        filters.append(f"select='not({between})',setpts=N/{fps}/TB")
    for i, (start, end, text, y) in enumerate(groups):
        file = Path(work) / f"caption-{i}.txt"
        file.write_text(text, encoding="utf-8")
        filters.append(drawtext(file, y, shifted(start, cuts), shifted(end, cuts)))
    if not filters:
        return None
    script = Path(work) / "filters.txt"
    script.write_text(",".join(filters), encoding="utf-8")
    return script
