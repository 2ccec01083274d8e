"""Captions burnt into a recording (--captions) and idle stretches cut short
(--idle-limit): the moments come from the player's trace as tools/play
reads it, the drawing and cutting is done by ffmpeg's filters."""

import re
import subprocess
from pathlib import Path

LEAST_SHOWN = 0.6  # seconds a caption stays at least
SHOWN = 1.2        # seconds a caption stays when nothing follows it
FONT_SIZE = 32     # pixels: about 24 pixels from the top of a capital to the foot of a "g"

KEY_NAMES = {8: "Backspace", 9: "Tab", 13: "Enter", 27: "Esc", 33: "PgUp", 34: "PgDn", 35: "End",
             36: "Home", 37: "Left", 38: "Up", 39: "Right", 40: "Down", 45: "Ins", 46: "Del",
             0x6A: "*", 0x6B: "+", 0x6D: "-", 0xBA: ";", 0xBB: "=", 0xBC: ",", 0xBD: "-", 0xBE: ".",
             0xBF: "/", 0xC0: "`", 0xDB: "[", 0xDC: "\\", 0xDD: "]", 0xDE: "'"}


def key_caption(code, mods):
    """"Ctrl+End", "Alt+F", "Enter", "F1" for a traced key."""
    if 0x70 <= code <= 0x7B:
        name = f"F{code - 0x6F}"
    elif 0x30 <= code <= 0x39 or 0x41 <= code <= 0x5A:
        name = chr(code)
    else:
        name = KEY_NAMES.get(code, f"key {code}")
    prefix = "" if mods == "-" else "+".join(m.capitalize() for m in mods.split("+")) + "+"
    return prefix + name


def click_caption(button, double):
    which = {"L": "", "R": "Right ", "M": "Middle "}.get(button, "")
    return f"{which}{'double-' if double else ''}click".capitalize()


class Moments:
    """What the captions say and when, in seconds on the recording's clock,
    and whether the lower half of the screen is taken by an open panel."""

    def __init__(self, clock):
        self.clock = clock  # seconds since the recording's first frame
        self.items = []     # (time, text, lower_taken)

    def add(self, text, lower_taken=False):
        self.items.append((self.clock(), text, lower_taken))


def caption_groups(items):
    """(start, end, text, lower_taken): a caption stays SHOWN seconds, or up
    to the next one but LEAST_SHOWN at least; one that comes sooner joins it."""
    groups = []
    for at, text, lower in sorted(items, key=lambda i: i[0]):
        if groups and at - groups[-1][0] < LEAST_SHOWN:
            start, _, joined, low = groups[-1]
            parts = (joined + "   " + text).split("   ")[-5:]
            groups[-1] = [start, at + SHOWN, "   ".join(parts), low or lower]
            continue
        if groups:
            groups[-1][1] = min(groups[-1][1], max(at, groups[-1][0] + LEAST_SHOWN))
        groups.append([at, at + SHOWN, text, lower])
    return [tuple(g) for g in groups]


def idle_stretches(raw, limit, fps=25):
    """The parts of `raw` to cut so that no stretch without change lasts more
    than `limit` seconds: [(from, to)], from ffmpeg's freezedetect."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", f"file:{raw}", "-vf",
                             f"freezedetect=n=0.003:d={limit}", "-map", "0:v", "-f", "null", "-"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    text = result.stderr.decode("utf-8", "replace")
    starts = [float(v) for v in re.findall(r"freeze_start: ([0-9.]+)", text)]
    ends = [float(v) for v in re.findall(r"freeze_end: ([0-9.]+)", text)]
    cuts = []
    for i, start in enumerate(starts):
        end = ends[i] if i < len(ends) else None
        if end is None:
            m = re.findall(r"time=([0-9:.]+)", text)
            end = _seconds(m[-1]) if m else start + limit
        if end - (start + limit) > 1.0 / fps:
            cuts.append((start + limit, end))
    return cuts


def _seconds(stamp):
    h, m, s = stamp.split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)


def shifted(at, cuts):
    """A time of the raw capture on the clock of the video with `cuts` removed."""
    gone = 0.0
    for start, end in cuts:
        if at >= end:
            gone += end - start
        elif at > start:
            return start - gone
    return at - gone


def filter_script(work, groups, cuts, height, fps=25):
    """ffmpeg's filter for the encoding: the cuts, then the captions; None
    when there is nothing to do.  Caption texts go through files, so that
    no character of them means anything to the filter."""
    filters = []
    if cuts:
        between = "+".join(f"between(t,{a:.3f},{b:.3f})" for a, b in cuts)
        filters.append(f"select='not({between})',setpts=N/{fps}/TB")
    for i, (start, end, text, lower) in enumerate(groups):
        file = Path(work) / f"caption-{i}.txt"
        file.write_text(text, encoding="utf-8")
        a, b = shifted(start, cuts), shifted(end, cuts)
        b = max(b, a + LEAST_SHOWN)
        # Low on the screen, above the taskbar's place, unless a panel lies
        # there: then at the top.
        y = "24" if lower else f"h-{FONT_SIZE * 3}"
        path = str(file).replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
        filters.append(f"drawtext=textfile='{path}':fontsize={FONT_SIZE}:fontcolor=white:box=1:"
                       f"boxcolor=black@0.75:boxborderw=10:x=(w-text_w)/2:y={y}:"
                       f"enable='between(t,{a:.3f},{b:.3f})'")
    if not filters:
        return None
    script = Path(work) / "filters.txt"
    script.write_text(",".join(filters), encoding="utf-8")
    return script
