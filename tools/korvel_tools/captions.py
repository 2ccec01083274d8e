"""Captions burnt into a recording (--captions) and idle stretches cut short
(--idle-limit): the moments come from the player's trace as tools/play
reads it, the drawing and cutting is done by ffmpeg's filters."""

import os
import re
import subprocess
from pathlib import Path
from typing import Any, Sequence

from .engine_tables import key_names
from .trace_events import Rect

LEAST_SHOWN = 0.6  # seconds a caption stays at least
SHOWN = 1.2        # seconds a caption stays when nothing follows it
FONT_SIZE = 32     # pixels: about 24 pixels from the top of a capital to the foot of a "g"

Band = tuple[Any, ...]  # rows (from, to) a caption keeps clear of, "panel" after them for a panel's
Item = tuple[float, str, list[int] | None, Rect | None]  # (time, text, the panel's controls' y, the caret)
Group = tuple[float, float, str, int]  # (start, end, text, y) of a caption shown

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


def caret_band(caret: Rect) -> Band:
    """The rows a caption keeps clear of for a caret: its own, and a line
    above and below it, where the key being named (Enter, an arrow) may
    take it while the caption shows."""
    line = max(caret[3] - caret[1], 1)
    return (caret[1] - line, caret[3] + line)


def panel_band(height: int, panel_ys: list[int]) -> Band:
    """The rows an open panel may take, from the centres of its controls:
    the lower half and up to its highest control when one of them lies in
    the lower half, else the upper half and down to its lowest control."""
    if any(y > height / 2 for y in panel_ys):
        return (min(min(panel_ys) - PANEL_MARGIN, height / 2), height)
    return (0, max(max(panel_ys) + PANEL_MARGIN, height / 2))


def caption_y(height: int, bands: list[Band]) -> int:
    """The top of a caption's text: low on the screen, else at the top, else
    the lowest place in between, so that its box covers none of `bands`
    (rows from, to).  Where every place covers one, the caption goes where
    it would go for the panels' bands alone (those marked "panel"): a panel
    is what the viewer reads and answers, a caret is one line."""
    box = FONT_SIZE + 2 * BOX_BORDER

    def clear(y: int, of: list[Band]) -> bool:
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


def obstacles(height: int, panel_ys: list[int] | None, caret: Rect | None) -> list[Band]:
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


def caption_groups(items: Sequence[Item], height: int) -> list[Group]:
    """(start, end, text, y) from (time, text, panel_ys, caret) items: a
    caption stays SHOWN seconds, or up to the next one but LEAST_SHOWN at
    least; one that comes sooner joins it.  Its place (caption_y) keeps
    clear of the panel and the caret of each of its parts, and of the caret
    that the next item finds while it still shows, since that is where the
    last part left it."""
    groups: list[list[Any]] = []  # [start, end, text, bands]
    for at, text, panel_ys, caret in sorted(items, key=lambda i: i[0]):
        bands = obstacles(height, panel_ys, caret)
        if groups and at - groups[-1][0] < LEAST_SHOWN:
            start, _, joined, had = groups[-1]
            parts = (joined + "   " + text).split("   ")[-5:]
            groups[-1] = [start, at + SHOWN, "   ".join(parts), had + bands]
            continue
        if groups:
            last = groups[-1]
            if caret is not None and at < last[1]:
                last[3] = last[3] + [caret_band(caret)]
            last[1] = min(last[1], max(at, last[0] + LEAST_SHOWN))
        groups.append([at, at + SHOWN, text, bands])
    return [(start, end, text, caption_y(height, bands)) for start, end, text, bands in groups]


def idle_stretches(raw: str | os.PathLike[str], limit: float, fps: int = 25) -> list[tuple[float, float]]:
    """The parts of `raw` to cut so that no stretch without change lasts more
    than `limit` seconds: [(from, to)], from ffmpeg's freezedetect."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", f"file:{raw}", "-vf",
                             f"freezedetect=n=0.003:d={limit}", "-map", "0:v", "-f", "null", "-"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    text = result.stderr.decode("utf-8", "replace")
    starts = [float(v) for v in re.findall(r"freeze_start: ([0-9.]+)", text)]
    ends = [float(v) for v in re.findall(r"freeze_end: ([0-9.]+)", text)]
    cuts: list[tuple[float, float]] = []
    for i, start in enumerate(starts):
        end = ends[i] if i < len(ends) else None
        if end is None:
            m = re.findall(r"time=([0-9:.]+)", text)
            end = _seconds(m[-1]) if m else start + limit
        if end - (start + limit) > 1.0 / fps:
            cuts.append((start + limit, end))
    return cuts


def _seconds(stamp: str) -> float:
    h, m, s = stamp.split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)


def shifted(at: float, cuts: list[tuple[float, float]]) -> float:
    """A time of the raw capture on the clock of the video with `cuts` removed."""
    gone = 0.0
    for start, end in cuts:
        if at >= end:
            gone += end - start
        elif at > start:
            return start - gone
    return at - gone


def filter_script(work: str | os.PathLike[str], groups: list[Group], cuts: list[tuple[float, float]],
                  fps: int = 25) -> Path | None:
    """ffmpeg's filter for the encoding: the cuts, then the captions; None
    when there is nothing to do.  Caption texts go through files, so that
    no character of them means anything to the filter."""
    filters: list[str] = []
    if cuts:
        between = "+".join(f"between(t,{a:.3f},{b:.3f})" for a, b in cuts)
        filters.append(f"select='not({between})',setpts=N/{fps}/TB")
    for i, (start, end, text, y) in enumerate(groups):
        file = Path(work) / f"caption-{i}.txt"
        file.write_text(text, encoding="utf-8")
        a, b = shifted(start, cuts), shifted(end, cuts)
        b = max(b, a + LEAST_SHOWN)
        path = str(file).replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
        filters.append(f"drawtext=textfile='{path}':fontsize={FONT_SIZE}:fontcolor=white:box=1:"
                       f"boxcolor=black@0.75:boxborderw={BOX_BORDER}:x=(w-text_w)/2:y={y}:"
                       f"enable='between(t,{a:.3f},{b:.3f})'")
    if not filters:
        return None
    script = Path(work) / "filters.txt"
    script.write_text(",".join(filters), encoding="utf-8")
    return script
