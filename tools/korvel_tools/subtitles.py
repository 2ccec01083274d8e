"""Subtitles and chapters of a recording: a WebVTT file beside the video with a cue for each caption and each panel's text, and the panels as chapters (ffmpeg's metadata file), all on the final video's clock."""

from __future__ import annotations

import re
from pathlib import Path
from typing import TYPE_CHECKING, Optional, Protocol, Sequence

from .captions import PanelLife, shifted

if TYPE_CHECKING:
    from .plan import Panel

Cue = tuple[float, float, str]  # from, to (seconds on the video's clock), text
CHAPTER_TITLE_MOST = 80  # characters of a panel's text in its chapter's title
PANEL_MARKS = {"text": "#", "menu": "*", "form": "%"}


def stamp(seconds: float) -> str:
    """WebVTT's time: HH:MM:SS.mmm."""
    ms = max(0, round(seconds * 1000))
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d}.{ms % 1000:03d}"


def cue_text(text: str) -> str:
    """A cue's text as WebVTT reads it back: &, < and > as entities (so no
    "-->" either), blank lines, which would end the cue, dropped."""
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    lines = [line.strip() for line in text.replace("\r", "\n").split("\n")]
    return "\n".join(line for line in lines if line) or "-"


def webvtt(cues: Sequence[Cue]) -> str:
    """A WebVTT file of `cues`, in the order of their starts."""
    out = ["WEBVTT", ""]
    for start, end, text in sorted(cues, key=lambda c: (c[0], c[1])):
        end = max(end, start + 0.001)
        out += [f"{stamp(start)} --> {stamp(end)}", cue_text(text), ""]
    return "\n".join(out)


def metadata_text(value: str) -> str:
    """A value of ffmpeg's metadata file: = ; # \\ and line breaks escaped."""
    value = re.sub(r"[\r\n]+", " ", value)
    return re.sub(r"([=;#\\])", r"\\\1", value)


def chapters(marks: Sequence[tuple[float, str]], end: float) -> str:
    """ffmpeg's metadata file with a chapter from each mark (start on the
    video's clock, title) up to the next, the last up to `end`; before the
    first mark, one called "Start"."""
    marks = sorted((max(0.0, at), title) for at, title in marks if at < end)
    if not marks:
        return ";FFMETADATA1\n"
    if marks[0][0] > 0.05:
        marks.insert(0, (0.0, "Start"))
    out = [";FFMETADATA1"]
    for i, (at, title) in enumerate(marks):
        until = marks[i + 1][0] if i + 1 < len(marks) else end
        if until - at < 0.001:
            continue
        out += ["[CHAPTER]", "TIMEBASE=1/1000", f"START={round(at * 1000)}", f"END={round(until * 1000)}",
                f"title={metadata_text(title)}"]
    return "\n".join(out) + "\n"


def panel_text(script: Optional[str], line: int, kind: str) -> str:
    """The words of the panel whose command is on `line` of `script`, as the
    viewer reads them: a text panel's text, a menu's title and its choices'
    captions, a form's title and its fields' labels.  Empty when the script
    cannot be read there."""
    mark = PANEL_MARKS.get(kind)
    if not script or not mark or line < 1:
        return ""
    try:
        lines = Path(script).read_bytes().decode("utf-8", "replace").splitlines()
    except OSError:
        return ""
    words: list[str] = []
    choices: dict[str, str] = {}
    for content in lines[line:]:
        if content.startswith(mark):
            break
        content = re.sub(r"^\.[SN]", "", content)
        if kind in ("menu", "form") and content[:1] in "123456789" and content:
            if kind == "menu":
                if "|" in content:
                    choices[content[0]] = content.split("|", 1)[1]
            else:
                choices[content[0]] = content[1:]
            continue
        words.append(content.strip())
    text = " ".join(w for w in words if w)
    items = [choices[k].strip() for k in sorted(choices) if choices[k].strip()]
    if items:
        text = (text + " " if text else "") + " / ".join(items)
    return text


def cues_of(groups: Sequence[tuple[float, float, str, int]], lives: Sequence[PanelLife],
            cuts: Sequence[tuple[float, float]], end: float) -> list[Cue]:
    """The cues of a recording: each caption as drawn, each panel's text
    while it is on the screen; on the clock of the video after `cuts`."""
    cues: list[Cue] = [(shifted(a, cuts), shifted(b, cuts), text) for a, b, text, _ in groups]
    for life in lives:
        if life.text:
            a, b = life.opened, life.closed if life.closed is not None else end
            cues.append((shifted(a, cuts), shifted(b, cuts), life.text))
    return cues


def chapter_marks(lives: Sequence[PanelLife], cuts: Sequence[tuple[float, float]]) -> list[tuple[float, str]]:
    """A chapter for each panel, from its opening: its text, cut short."""
    marks = []
    for life in lives:
        title = life.text or f"{life.kind.capitalize()} panel, line {life.line}"
        if len(title) > CHAPTER_TITLE_MOST:
            title = title[:CHAPTER_TITLE_MOST - 1].rstrip() + "\u2026"
        marks.append((shifted(life.opened, cuts), title))
    return marks


def subtitles_path(video: str) -> str:
    """The WebVTT file beside a video: its name with .vtt for the extension."""
    stem, dot, _ = str(video).rpartition(".")
    return f"{stem}.vtt" if dot else f"{video}.vtt"


class Recording(Protocol):
    """What the panels' lives need of a recording (video.VideoRecorder):
    its clock and the list they go into."""
    lives: list[PanelLife]

    def clock(self) -> float: ...


class Lives:
    """The panels' lives in a recording as the trace tells them: each from
    "panel KIND ..." until the trace goes on past it, with its words from
    the script and its place once traced (nothing without a recording)."""

    def __init__(self, video: Optional[Recording], script: str) -> None:
        self.video = video
        self.script = script
        self.open: Optional[tuple[PanelLife, "Panel"]] = None

    def opened(self, panel: "Optional[Panel]") -> None:
        if self.video and panel:
            life = PanelLife(self.video.clock(), panel.kind, panel.line, panel_text(self.script, panel.line, panel.kind))
            self.video.lives.append(life)
            self.open = (life, panel)

    def closed(self, still_open: bool = False) -> None:
        """The trace has gone on past the open panel (or the run has ended
        with it open: `still_open`); its controls and its window tell its place."""
        if self.open and self.video:
            life, panel = self.open
            life.ys = [y for _, y in panel.controls.values()]
            life.place = panel.place
            if not still_open:
                life.closed = self.video.clock()
        self.open = None
