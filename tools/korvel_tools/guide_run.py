"""tools/play --guide DIR: the illustrated guide of a run, made while it
plays (the steps from the trace as it comes, each step's picture from the
screen at its moment) and written at its end: DIR/index.html, DIR/guide.md,
DIR/step-NN.png and DIR/guide.json (what --all-paths' index reads)."""

from __future__ import annotations

import json
import os
import tempfile
import threading
import time
from pathlib import Path
from typing import Callable, Optional, Sequence

from . import guide_html, guide_md, trace_events, xwin
from .guide import LANGUAGES, Page, Picture, Step, Steps, Words, decode_script
from .guide_pictures import AFTER, SEEN_LAG, Camera, Darkroom, crop_box
from .plan import Plan

__all__ = ["LANGUAGES", "GuideError", "GuideRun", "check_folder", "plan_folder", "write_plans_index"]

STATE = "guide.json"
WINE_DESKTOP = "Default - Wine desktop"  # the X window behind every program's: it names no program


class GuideError(Exception):
    """--guide names a folder that cannot take the guide."""


def check_folder(path: str) -> str:
    """The absolute path of --guide's folder, made if missing (its parent
    must be there) and written to for real, so that a read-only place is
    found before the run and not after it."""
    if os.path.lexists(path) and not os.path.isdir(path):
        raise GuideError(f"--guide {path} is not a folder")
    folder = os.path.abspath(path)
    parent = os.path.dirname(folder.rstrip("/")) or "/"
    if not os.path.isdir(folder) and not os.path.isdir(parent):
        raise GuideError(f'--guide {path}: no folder "{parent}"')
    try:
        os.makedirs(folder, exist_ok=True)
        fd, trial = tempfile.mkstemp(prefix=".play-trial-", dir=folder)
    except OSError as e:
        raise GuideError(f'--guide {path}: cannot write into "{folder}" ({e.strerror})')
    os.close(fd)
    os.unlink(trial)
    return folder


def window_under_pointer() -> str:
    """The title of the program's window under the mouse pointer, "" when
    none is known."""
    try:
        found = dict(line.split("=", 1) for line in xwin.xdotool("getmouselocation", "--shell").splitlines()
                     if "=" in line)
        name = xwin.xdotool("getwindowname", found["WINDOW"]) if found.get("WINDOW") else ""
    except (xwin.XError, KeyError, ValueError, OSError):
        return ""
    return "" if name == WINE_DESKTOP else name


class GuideRun:
    """Follows one run for its guide."""

    def __init__(self, folder: Path, language: str, script_path: str, plan: Plan,
                 say: Callable[[str], None], camera: Optional[Camera] = None) -> None:
        self.folder = Path(folder)
        self.words = Words(language)
        self.script = os.path.basename(script_path)
        self.steps = Steps(decode_script(Path(script_path).read_bytes()), plan)
        self.say = say
        self.camera = camera or Camera()
        self.darkroom = Darkroom(self.camera.form)
        self.seen: dict[int, tuple[float, float]] = {}  # a trace line's number: when it was read, and written after
        self.asked = 0  # the steps whose pictures are asked for
        self.pictures: dict[int, Picture] = {}  # a step's index: its picture
        self.lock = threading.Lock()
        self.screen = (1024, 768)
        self.stopped = False

    def start(self) -> None:
        """Makes the folder (pictures of an earlier guide in it removed) and
        starts sampling the screen."""
        self.folder.mkdir(parents=True, exist_ok=True)
        for old in self.folder.glob("step-*.png"):
            old.unlink()
        width, _, height = xwin.display_size().partition("x")
        self.screen = (int(width), int(height))
        self.camera.start()

    def stop(self) -> None:
        if not self.stopped:
            self.stopped = True
            self.camera.stop()

    def take(self, event: Optional[trace_events.Event], written_after: Optional[float] = None) -> None:
        """The event of one line of the trace, as it is read (None for a
        line of no known event), written after the moment `written_after`
        (by the trace's reads; by default a little before now).  An event
        that begins a step (a typing run's first character too) ends the
        wait of the steps before it for their pictures: they show the
        screen before it."""
        now = time.monotonic()
        bound = now - SEEN_LAG if written_after is None else written_after
        quiet = (trace_events.Start, trace_events.Line, trace_events.Control, trace_events.PanelPlace)
        if event is not None and not isinstance(event, quiet) and \
                (not isinstance(event, trace_events.Char) or self.steps.typing is None):
            self.camera.flush(bound)
        self.steps.take(event)
        self.seen[self.steps.events] = (now, bound)
        self.camera.fast = self.steps.typing is not None
        self.ask(ended=bound)

    def ask(self, ended: Optional[float] = None) -> None:
        """Asks for the picture of each step that is whole: a typing run
        once another event has come (written after `ended`), or once the
        run is over (`ended` None)."""
        steps = self.steps.steps
        while self.asked < len(steps):
            step = steps[self.asked]
            if step is self.steps.typing and ended is not None:
                return
            self.ask_picture(self.asked, step, ended)
            self.asked += 1

    def ask_picture(self, index: int, step: Step, ended: Optional[float]) -> None:
        seen, written_after = self.seen.get(step.event, (time.monotonic(), time.monotonic()))
        if step.kind == "click" and step.control is None:
            step.window = window_under_pointer()

        # A caret framed: the control it is in keeps the picture at its edges where it can.
        context = step.control.rect if step.control and step.frame != step.control.rect else None

        def develop(sample: bytes) -> None:
            box = crop_box(step.frame, self.screen, context=context)
            name = f"step-{index + 1:02d}.png"
            with self.lock:
                self.pictures[index] = Picture(name, box[2] - box[0], box[3] - box[1])
            self.darkroom.develop(sample, box, step.frame, self.folder / name)
        if step.kind == "type" and ended is not None:
            # All the text typed, and not yet what the event after it does
            # (an Enter's new line): the last screen from the read that
            # brought its last character to before that event.
            self.camera.between(seen, ended, develop)
        elif step.moment == "before":
            self.camera.before(written_after, develop)
        else:
            self.camera.after(seen + AFTER.get(step.kind, 0.2), develop, earliest=seen)

    def finish(self, exit_code: Optional[int]) -> Optional[Path]:
        """Writes the guide once its last pictures are taken; the page's
        path, or None when it could not be written (said as a warning: the
        run's own result stands)."""
        steps = self.steps.finish()
        self.ask()
        self.stop()
        failed = self.darkroom.finish()
        for why in failed[:3]:
            self.say(f"warning: a picture of the guide could not be made ({why})")
        pictures: list[Optional[Picture]] = []
        for i in range(len(steps)):
            picture = self.pictures.get(i)
            pictures.append(picture if picture and (self.folder / picture.name).is_file() else None)
        page = Page(self.script, self.words, steps, pictures, exit_code)
        try:
            (self.folder / "index.html").write_text(guide_html.guide_page(page), encoding="utf-8")
            (self.folder / "guide.md").write_text(guide_md.guide_text(page), encoding="utf-8")
            state = {"script": self.script, "language": self.words.language, "steps": len(steps),
                     "exit": exit_code, "choices": [s.chose for s in steps if s.kind == "panel" and s.chose]}
            (self.folder / STATE).write_text(json.dumps(state, ensure_ascii=False), encoding="utf-8")
        except OSError as e:
            self.say(f"warning: the guide could not be written to {self.folder} ({e.strerror or e})")
            return None
        self.say(f"guide of {len(steps)} step{'s' if len(steps) != 1 else ''} written to "
                 f"{self.folder / 'index.html'} and guide.md")
        return self.folder / "index.html"


def plan_folder(choices: str) -> str:
    """The folder of one plan's guide under --all-paths' DIR."""
    return "choose-" + choices.replace(",", "-")


def write_plans_index(folder: Path, script: str, language: str, plans: Sequence[str]) -> Path:
    """--all-paths: DIR/index.html and DIR/guide.md name each plan's guide by
    the choices it makes ("Typing, then Keys, then End")."""
    words = Words(language)
    named = []
    for choices in plans:
        sub = plan_folder(choices)
        try:
            state = json.loads((folder / sub / STATE).read_text(encoding="utf-8"))
            taken = state.get("choices") or []
        except (OSError, ValueError):
            taken = []
        name = words["then"].join(taken) if taken else f"{words['plan'].format(choices)} ({words['no choice']})"
        named.append((name, sub))
    title = words["plans"].format(script)
    (folder / "index.html").write_text(guide_html.plans_page(title, language, named), encoding="utf-8")
    (folder / "guide.md").write_text(guide_md.plans_text(title, named), encoding="utf-8")
    return folder / "index.html"
