"""The guide's pictures: the screen sampled while the run plays (so that a
click's picture shows the screen before it), each step's frame picked at its
moment, cropped around the action with the control framed, written as PNG
through ImageMagick."""

from __future__ import annotations

import subprocess
import threading
import time
from collections import deque
from concurrent.futures import Future, ThreadPoolExecutor
from pathlib import Path
from typing import Callable, Optional

Rect = tuple[int, int, int, int]
Box = tuple[int, int, int, int]  # left, top, right, bottom of a crop, right and bottom excluded

SAMPLE_INTERVAL = 0.15  # seconds between two samples of the screen
HISTORY = 12  # samples kept for the moments before an event
SEEN_LAG = 0.1  # seconds an event may have happened before tools/play read it from the trace
AFTER = {"launch": 0.4, "key": 0.35, "panel": 0.3, "type": 0.15, "click": 0.0}  # seconds after the event
LEAST_CROP = (480, 320)  # the smallest picture a crop gives: enough around a control to know where it is
MARGIN = 48  # pixels kept around a framed control at least
FRAME_COLOUR = "#d2201a"
FRAME_WIDTH = 3


def crop_box(frame: Optional[Rect], screen: tuple[int, int], least: tuple[int, int] = LEAST_CROP,
             margin: int = MARGIN) -> Box:
    """The part of the screen a step's picture shows: the framed rectangle
    with `margin` around it, at least `least` large, centred on it and moved
    inside the screen at its edges; the whole screen for no frame, for one
    that leaves too little out, and on a screen smaller than `least`."""
    width, height = screen
    if frame is None:
        return (0, 0, width, height)
    left, top, right, bottom = (max(0, min(frame[0], width)), max(0, min(frame[1], height)),
                                max(0, min(frame[2], width)), max(0, min(frame[3], height)))
    if right <= left or bottom <= top:
        return (0, 0, width, height)  # nothing of it on the screen
    want_w = min(width, max(least[0], right - left + 2 * margin))
    want_h = min(height, max(least[1], bottom - top + 2 * margin))
    if want_w * want_h >= 0.8 * width * height:
        return (0, 0, width, height)
    x = (left + right) // 2 - want_w // 2
    y = (top + bottom) // 2 - want_h // 2
    x = max(0, min(x, width - want_w))
    y = max(0, min(y, height - want_h))
    return (x, y, x + want_w, y + want_h)


def frame_in_crop(frame: Rect, box: Box) -> Optional[Rect]:
    """The framed rectangle in the picture's own pixels, kept inside it."""
    width, height = box[2] - box[0], box[3] - box[1]
    left = max(0, min(frame[0] - box[0], width - 1))
    top = max(0, min(frame[1] - box[1], height - 1))
    right = max(0, min(frame[2] - box[0], width - 1))
    bottom = max(0, min(frame[3] - box[1], height - 1))
    return (left, top, right, bottom) if right > left and bottom > top else None


def render(sample: bytes, box: Box, frame: Optional[Rect], out: Path) -> Optional[str]:
    """Writes one picture: `sample` (a PPM of the screen) cropped to `box`,
    `frame` drawn round; None once written, else what ImageMagick said."""
    args = ["convert", "ppm:-", "-crop", f"{box[2] - box[0]}x{box[3] - box[1]}+{box[0]}+{box[1]}", "+repage"]
    inside = frame_in_crop(frame, box) if frame else None
    if inside:
        args += ["-fill", "none", "-stroke", FRAME_COLOUR, "-strokewidth", str(FRAME_WIDTH),
                 "-draw", "rectangle {},{} {},{}".format(*inside)]
    args.append("png:-")
    try:
        done = subprocess.run(args, input=sample, capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        return str(e)
    if done.returncode != 0 or not done.stdout:
        return done.stderr.decode("utf-8", "replace").strip() or f"convert ended with {done.returncode}"
    out.write_bytes(done.stdout)
    return None


def grab(env: Optional[dict[str, str]] = None) -> Optional[bytes]:
    """The whole screen as PPM, None when it cannot be read."""
    try:
        taken = subprocess.run(["import", "-silent", "-window", "root", "ppm:-"], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return taken.stdout if taken.returncode == 0 and taken.stdout else None


class Camera:
    """Samples the screen every SAMPLE_INTERVAL seconds in a thread of its
    own and keeps the last few samples: a step asks for the sample taken
    just before a moment (a click) or the first one after it, and gets it
    through `on_sample` as soon as it is there."""

    def __init__(self, grabber: Callable[[], Optional[bytes]] = grab, interval: float = SAMPLE_INTERVAL) -> None:
        self.grabber = grabber
        self.interval = interval
        self.history: deque[tuple[float, bytes]] = deque(maxlen=HISTORY)
        self.waiting: list[tuple[float, Callable[[bytes], None]]] = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread: Optional[threading.Thread] = None

    def start(self) -> None:
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self) -> None:
        while not self.stopping.is_set():
            started = time.monotonic()
            sample = self.grabber()
            if sample is not None:
                with self.lock:
                    self.history.append((started, sample))
                    due = [w for w in self.waiting if w[0] <= started]
                    self.waiting = [w for w in self.waiting if w[0] > started]
                for _, give in due:
                    give(sample)
            self.stopping.wait(max(0.0, self.interval - (time.monotonic() - started)))

    def before(self, moment: float, give: Callable[[bytes], None]) -> None:
        """The last sample begun before `moment` (the oldest kept when none
        is that old; one still to come when none is kept yet)."""
        with self.lock:
            older = [s for t, s in self.history if t < moment]
            sample = older[-1] if older else (self.history[0][1] if self.history else None)
            if sample is None:
                self.waiting.append((0.0, give))
                return
        give(sample)

    def after(self, moment: float, give: Callable[[bytes], None]) -> None:
        """The first sample begun at `moment` or later."""
        with self.lock:
            self.waiting.append((moment, give))

    def flush(self) -> None:
        """Gives what still waits a sample of the screen now: the next step
        has begun, and a later sample might show its doing."""
        with self.lock:
            waiting, self.waiting = self.waiting, []
        if waiting:
            sample = self.grabber() or (self.history[-1][1] if self.history else None)
            if sample is None:
                with self.lock:
                    self.waiting += waiting
                return
            for _, give in waiting:
                give(sample)

    def stop(self) -> None:
        """Ends the sampling; what still waits gets one last sample of the screen."""
        self.stopping.set()
        if self.thread:
            self.thread.join(30)
        with self.lock:
            waiting, self.waiting = self.waiting, []
        if waiting:
            sample = self.grabber() or (self.history[-1][1] if self.history else None)
            if sample is not None:
                for _, give in waiting:
                    give(sample)


class Darkroom:
    """Turns the samples into the steps' pictures in worker threads, as the
    run goes on, so that little is left for its end."""

    def __init__(self, workers: int = 2) -> None:
        self.pool = ThreadPoolExecutor(max_workers=workers)
        self.jobs: list[Future[Optional[str]]] = []

    def develop(self, sample: bytes, box: Box, frame: Optional[Rect], out: Path) -> None:
        self.jobs.append(self.pool.submit(render, sample, box, frame, out))

    def finish(self) -> list[str]:
        """Waits for every picture; what failed, said by ImageMagick."""
        failed = [why for why in (job.result() for job in self.jobs) if why]
        self.pool.shutdown()
        return failed
