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
from typing import TYPE_CHECKING, Callable, Optional, Sequence

Rect = tuple[int, int, int, int]
Box = tuple[int, int, int, int]  # left, top, right, bottom of a crop, right and bottom excluded

SAMPLE_INTERVAL = 0.025  # seconds between two samples of the screen (a sample takes about 3 ms)
FAST_INTERVAL = 0.008  # the same while text is typed
SLOW_INTERVAL = 0.15  # the same where the screen is read through ImageMagick (about 50 ms a sample)
HISTORY = 16  # samples kept for the moments before an event (a run of the same picture kept once)
FOLLOW_INTERVAL = 0.01  # seconds between two reads of the trace while a guide is made
SEEN_LAG = 0.03  # seconds an event may have happened before tools/play read it from the trace
AFTER = {"launch": 0.4, "key": 0.35, "panel": 0.3, "type": 0.15, "click": 0.0}  # seconds after the event
LEAST_CROP = (480, 320)  # the smallest picture a crop gives: enough around a control to know where it is
MARGIN = 48  # pixels kept around a framed control at least
CONTEXT_PAD = 8  # pixels shown beyond the edge of the control a framed caret is in
FRAME_COLOUR = "#d2201a"
FRAME_WIDTH = 3


def crop_box(frame: Optional[Rect], screen: tuple[int, int], least: tuple[int, int] = LEAST_CROP,
             margin: int = MARGIN, context: Optional[Rect] = None) -> Box:
    """The part of the screen a step's picture shows: the framed rectangle
    with `margin` around it, at least `least` large, centred on it and moved
    inside the screen at its edges; the whole screen for no frame, for one
    that leaves too little out, and on a screen smaller than `least`.  A
    `context` (the control a framed caret is in) moves it back to the
    control's left and top edges where the frame still fits with its
    margin: a line's text from its start, not cut before the caret."""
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
    if context is not None:
        edge_x, edge_y = max(0, context[0] - CONTEXT_PAD), max(0, context[1] - CONTEXT_PAD)
        if edge_x < x and right + margin <= edge_x + want_w:
            x = edge_x
        if edge_y < y and bottom + margin <= edge_y + want_h:
            y = edge_y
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


PPM = ["ppm:-"]  # how ImageMagick reads a sample: a PPM of the whole screen, or raw pixels (below)


def render(sample: bytes, box: Box, frame: Optional[Rect], out: Path, form: Sequence[str] = PPM) -> Optional[str]:
    """Writes one picture: `sample` (the screen in the form `form` names to
    ImageMagick) cropped to `box`, `frame` drawn round; None once written,
    else what ImageMagick said."""
    args = ["convert", *form, "-alpha", "off", "-crop", f"{box[2] - box[0]}x{box[3] - box[1]}+{box[0]}+{box[1]}",
            "+repage"]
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
    """The whole screen as PPM, through ImageMagick; None when it cannot be read."""
    try:
        taken = subprocess.run(["import", "-silent", "-window", "root", "ppm:-"], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return taken.stdout if taken.returncode == 0 and taken.stdout else None


class XGrabber:
    """The whole screen read over the X connection of the tool itself (no
    process a sample, about 3 ms for 1024x768), as raw pixels in the order
    `form` tells ImageMagick.  Made by `screen_grabber` where the display's
    pixels are 32 bits in the X server's usual order."""

    def __init__(self, display: "XDisplay", size: tuple[int, int]) -> None:
        self.display = display
        self.root = display.screen().root
        self.size = size
        self.form = ["-size", f"{size[0]}x{size[1]}", "-depth", "8", "bgra:-"]
        self.lock = threading.Lock()

    def __call__(self) -> Optional[bytes]:
        from Xlib import X
        from Xlib.error import ConnectionClosedError, XError
        try:
            with self.lock:
                image = self.root.get_image(0, 0, self.size[0], self.size[1], X.ZPixmap, 0xFFFFFFFF)
        except (XError, ConnectionClosedError, OSError):
            return None
        data = image.data
        return data if isinstance(data, bytes) and len(data) == self.size[0] * self.size[1] * 4 else None

    def close(self) -> None:
        try:
            self.display.close()
        except Exception:  # the connection may be gone with its display: nothing to close then
            pass


if TYPE_CHECKING:
    from Xlib.display import Display as XDisplay


def screen_grabber() -> tuple[Callable[[], Optional[bytes]], list[str], float]:
    """How the screen is read: (the grabber, its form for ImageMagick, the
    sampling interval it allows); python3-xlib when it is there and the
    display's pixels suit it, else ImageMagick's import."""
    try:
        from Xlib import display as xdisplay
        display = xdisplay.Display()
    except Exception:  # no python3-xlib, or a display it cannot open: ImageMagick reads it then
        return grab, PPM, SLOW_INTERVAL
    info = display.display.info
    screen = display.screen()
    formats = {f.depth: f.bits_per_pixel for f in info.pixmap_formats}
    geometry = screen.root.get_geometry()
    if screen.root_depth != 24 or formats.get(24) != 32 or info.image_byte_order != 0:
        display.close()
        return grab, PPM, SLOW_INTERVAL
    grabber = XGrabber(display, (geometry.width, geometry.height))
    return grabber, grabber.form, SAMPLE_INTERVAL


class Camera:
    """Samples the screen every `interval` seconds (more often while `fast`)
    in a thread of its own and keeps the last few samples: a step asks for
    the sample taken just before a moment (a click), the first one after a
    moment (what a key did), or the last one between two moments (the end
    of a typing run, before the next key), and gets it through `give` as
    soon as it is there.  `form` says how ImageMagick reads a sample."""

    def __init__(self, grabber: Optional[Callable[[], Optional[bytes]]] = None,
                 interval: Optional[float] = None, form: Sequence[str] = PPM) -> None:
        if grabber is None:
            grabber, form, chosen = screen_grabber()
            interval = chosen if interval is None else interval
        self.grabber = grabber
        self.form = list(form)
        self.interval = SLOW_INTERVAL if interval is None else interval
        self.fast = False  # while text is typed: its last character and the key after it are close
        self.history: deque[tuple[float, bytes]] = deque(maxlen=HISTORY)
        # What waits: (the moment of the sample it wants, the earliest it takes at a flush, give).
        self.waiting: list[tuple[float, float, Callable[[bytes], None]]] = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread: Optional[threading.Thread] = None

    def start(self) -> None:
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def keep(self, started: float, sample: bytes) -> None:
        """Keeps a sample begun at `started` and gives it to what waits for
        one begun that late.  A sample like the last kept is kept as that
        one, so that a still screen takes the memory of one picture."""
        with self.lock:
            if self.history and self.history[-1][1] == sample:
                sample = self.history[-1][1]
                if len(self.history) > 1 and self.history[-2][1] is sample:
                    self.history.pop()  # the same picture since the one before: its first time is kept
            self.history.append((started, sample))
            due = [w for w in self.waiting if w[0] <= started]
            self.waiting = [w for w in self.waiting if w[0] > started]
        for _, _, give in due:
            give(sample)

    def run(self) -> None:
        while not self.stopping.is_set():
            started = time.monotonic()
            sample = self.grabber()
            if sample is not None:
                self.keep(started, sample)
            # Fast only where a sample is cheap: ImageMagick's would take the sampling's whole time.
            interval = min(self.interval, FAST_INTERVAL) if self.fast and self.interval <= SAMPLE_INTERVAL \
                else self.interval
            self.stopping.wait(max(0.0, interval - (time.monotonic() - started)))

    def kept(self, start: float, end: float) -> list[bytes]:
        """The kept samples begun from `start` to before `end`, oldest first
        (called with the lock)."""
        return [s for t, s in self.history if start <= t < end]

    def before(self, moment: float, give: Callable[[bytes], None]) -> None:
        """The last sample begun before `moment` (the oldest kept when none
        is that old; one still to come when none is kept yet)."""
        with self.lock:
            older = self.kept(float("-inf"), moment)
            sample = older[-1] if older else (self.history[0][1] if self.history else None)
            if sample is None:
                self.waiting.append((0.0, 0.0, give))
                return
        give(sample)

    def after(self, moment: float, give: Callable[[bytes], None], earliest: Optional[float] = None) -> None:
        """The first sample begun at `moment` or later (one already kept, if
        the moment is past); what a flush before it gives otherwise, which
        is begun at `earliest` at the soonest."""
        with self.lock:
            later = self.kept(moment, float("inf"))
            if not later:
                self.waiting.append((moment, moment if earliest is None else earliest, give))
                return
        give(later[0])

    def between(self, start: float, end: float, give: Callable[[bytes], None]) -> None:
        """The last sample begun from `start` to before `end`; when none
        was, the first begun at `start` or later."""
        with self.lock:
            within = self.kept(start, end)
        if within:
            give(within[-1])
        else:
            self.after(start, give)

    def flush(self, bound: float) -> None:
        """The next step began at `bound`: what still waits gets the last
        sample begun before it (a later one might show that step's doing)
        and at its earliest or later; failing that the first begun since
        its earliest, one taken at once when none is kept."""
        with self.lock:
            waiting, self.waiting = self.waiting, []
        fresh: Optional[bytes] = None
        for moment, earliest, give in waiting:
            with self.lock:
                within, later = self.kept(earliest, bound), self.kept(earliest, float("inf"))
            if within or later:
                give(within[-1] if within else later[0])
                continue
            fresh = fresh or self.grabber()
            if fresh is None:
                with self.lock:
                    self.waiting.append((moment, earliest, give))
                continue
            give(fresh)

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
                for _, _, give in waiting:
                    give(sample)
        close = getattr(self.grabber, "close", None)
        if close:
            close()


class Darkroom:
    """Turns the samples into the steps' pictures in worker threads, as the
    run goes on, so that little is left for its end."""

    def __init__(self, form: Sequence[str] = PPM, workers: int = 2) -> None:
        self.form = list(form)
        self.pool = ThreadPoolExecutor(max_workers=workers)
        self.jobs: list[Future[Optional[str]]] = []

    def develop(self, sample: bytes, box: Box, frame: Optional[Rect], out: Path) -> None:
        self.jobs.append(self.pool.submit(render, sample, box, frame, out, self.form))

    def finish(self) -> list[str]:
        """Waits for every picture; what failed, said by ImageMagick."""
        failed = [why for why in (job.result() for job in self.jobs) if why]
        self.pool.shutdown()
        return failed
