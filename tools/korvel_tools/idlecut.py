"""The idle stretches of a recording, found from its decoded frames (--idle-limit): a stretch is idle when no pixel changes in it, or when it only blinks a caret between two screens at a steady beat; every other change, however small, is kept."""

from __future__ import annotations

import re
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Iterable, Sequence

FPS = 25  # the raw capture's frame rate
BLINK_MOST = 1.5  # seconds: the longest half-period taken for a caret's blink
BLINK_JITTER = 0.1  # seconds a blink's halves may differ by (the capture's clock is a frame's width)
BLINK_HALVES = 4  # a blink is told from a change by at least this many alternating halves


@dataclass(frozen=True)
class Run:
    """Consecutive frames that are the same screen: `digest` from `start` to `end` (seconds)."""
    digest: str
    start: float
    end: float

    @property
    def length(self) -> float:
        return self.end - self.start


def runs_of(frames: Sequence[tuple[float, str]], end: float) -> list[Run]:
    """The runs of equal screens of `frames` ((time, digest), in time order),
    the last lasting up to `end`."""
    runs: list[Run] = []
    for i, (at, digest) in enumerate(frames):
        until = frames[i + 1][0] if i + 1 < len(frames) else max(end, at)
        if runs and runs[-1].digest == digest:
            runs[-1] = Run(digest, runs[-1].start, until)
        else:
            runs.append(Run(digest, at, until))
    return runs


def _blinks(chain: Sequence[Run]) -> bool:
    """Whether `chain` (alternating runs of two screens) is a steady blink:
    its inner halves alike, none longer than a caret's, the outer ones no
    longer than they."""
    inner = [r.length for r in chain[1:-1]]
    if len(chain) < BLINK_HALVES or not inner:
        return False
    low, high = min(inner), max(inner)
    return (high - low <= BLINK_JITTER and high <= BLINK_MOST
            and chain[0].length <= high + BLINK_JITTER and chain[-1].length <= high + BLINK_JITTER)


def _steady(halves: Sequence[Run]) -> bool:
    """Whether the inner halves of a chain keep one beat, a caret's."""
    lengths = [r.length for r in halves]
    return not lengths or (max(lengths) - min(lengths) <= BLINK_JITTER and max(lengths) <= BLINK_MOST)


def idle_stretches(runs: Sequence[Run]) -> list[list[Run]]:
    """The stretches without change: each a single run (a still screen) or
    a chain of runs that blinks between two screens.  A run that is a third
    screen, or breaks the beat, is a change and ends the chain before it."""
    stretches: list[list[Run]] = []
    i = 0
    while i < len(runs):
        j = i + 1
        while (j < len(runs) and (j - i < 2 or runs[j].digest == runs[j - 2].digest)
               and _steady(runs[i + 1:j])):
            j += 1
        chain = list(runs[i:j])
        while len(chain) >= BLINK_HALVES and not _blinks(chain):
            chain.pop()
        if len(chain) >= BLINK_HALVES:
            stretches.append(chain)
            i += len(chain)
        else:
            stretches.append([runs[i]])
            i += 1
    return stretches


def cuts_for(stretches: Iterable[Sequence[Run]], limit: float,
             keep: Sequence[tuple[float, float]] = (), fps: float = FPS) -> list[tuple[float, float]]:
    """The parts to cut, (from, to) in time order, so that no stretch lasts
    more than `limit` seconds in the video: a still one loses what lies
    beyond its first `limit` seconds; a blinking one is cut from a half's
    start to a later start of the same screen, so that the beat goes on
    unbroken.  Nothing within a span of `keep` is cut (a caption's time)."""
    cuts: list[tuple[float, float]] = []
    for stretch in stretches:
        start, end = stretch[0].start, stretch[-1].end
        if len(stretch) == 1:
            a, b = start + limit, end
        else:
            starts = [r.start for r in stretch]
            after = [k for k, s in enumerate(starts) if s >= start + limit]
            if not after:
                continue
            k = after[0]
            same = [m for m in range(k + 2, len(stretch), 2)]
            if not same:
                continue
            a, b = starts[k], starts[same[-1]]
        for piece in _without(a, b, keep):
            if piece[1] - piece[0] > 1.0 / fps / 2:
                cuts.append(piece)
    return sorted(cuts)


def _without(a: float, b: float, keep: Sequence[tuple[float, float]]) -> list[tuple[float, float]]:
    """(a, b) less the spans of `keep`."""
    pieces = [(a, b)] if b > a else []
    for k0, k1 in keep:
        pieces = [p for lo, hi in pieces
                  for p in ((lo, min(hi, k0)), (max(lo, k1), hi)) if p[1] > p[0]]
    return pieces


def frame_digests(raw: Path | str, timeout: float = 1800) -> tuple[list[tuple[float, str]], float]:
    """The time and the digest of every decoded frame of `raw` (ffmpeg's
    128-bit murmur3 hash of each picture's every pixel: MD5 took three
    times as long, bench/idle_cut.py), and the video's end."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", f"file:{raw}",
                             "-map", "0:v:0", "-f", "framehash", "-hash", "murmur3", "-"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return parse_framehash(result.stdout.decode("ascii", "replace"))


def parse_framehash(text: str) -> tuple[list[tuple[float, str]], float]:
    """framehash's lines as (time, digest) and the end of the last frame, on
    the stream's own clock (the one the cutting filter reads)."""
    tb = 1.0 / 1000
    frames: list[tuple[float, str]] = []
    end = 0.0
    for line in text.splitlines():
        m = re.match(r"#tb 0: ([0-9]+)/([0-9]+)", line)
        if m:
            tb = int(m.group(1)) / int(m.group(2))
            continue
        if line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split(",")]
        if len(fields) < 6 or fields[0] != "0":
            continue
        pts, length = int(fields[2]), int(fields[3])
        frames.append((pts * tb, fields[5]))
        end = max(end, (pts + max(length, 1)) * tb)
    return frames, end


def idle_cuts(raw: Path | str, limit: float, keep: Sequence[tuple[float, float]] = ()) -> list[tuple[float, float]]:
    """The cuts of --idle-limit for the raw capture `raw`."""
    frames, end = frame_digests(raw)
    return cuts_for(idle_stretches(runs_of(frames, end)), limit, keep)
