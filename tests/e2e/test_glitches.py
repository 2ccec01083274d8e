"""What a viewer sees of korvel.exe's panels under Wine, frame by frame:
the Xvfb screen is grabbed at 60 frames a second (ffmpeg x11grab, with the
cursor drawn in) while two panels follow each other on the bare desktop.
Before the first panel and between the two the cursor never shows; no
frame shows a panel partly painted.  The blank after a "w" in a panel's
text is as wide as the other blanks, measured in the text's pixels."""

import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.screen import Shot  # noqa: E402
from korvel_tools.e2e.panels import controls, open_panel  # noqa: E402

SCREEN = (1024, 768)
FRAME = SCREEN[0] * SCREEN[1] * 3
START = (200, 200)  # where the viewer leaves the cursor before the run
TEXT = "First panel, now and then a w."
# Two panels of the same look, one after the other; each continues by
# itself after two seconds.
SCRIPT = f":+2\n:#M\n{TEXT}\n#\n:#M\n{TEXT}\n#\n"


def setUpModule():
    e2e.check_setup()


class Recording:
    """ffmpeg grabbing the whole Xvfb screen at 60 frames a second, the
    cursor drawn in, into raw RGB frames."""

    def __init__(self, path):
        self.path = Path(path)
        self.process = subprocess.Popen(
            ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "60",
             "-video_size", f"{SCREEN[0]}x{SCREEN[1]}", "-i", e2e.wine_env()["DISPLAY"],
             "-f", "rawvideo", "-pix_fmt", "rgb24", str(self.path)],
            env=e2e.wine_env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        e2e.poll(lambda: self.path.is_file() and self.path.stat().st_size >= 3 * FRAME, 10,
                 "the first frames of the recording")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)

    def frames(self):
        with open(self.path, "rb") as f:
            while True:
                frame = f.read(FRAME)
                if len(frame) < FRAME:
                    return
                yield frame


def row(frame, y, left=0, right=SCREEN[0]):
    start = 3 * (y * SCREEN[0])
    return frame[start + 3 * left:start + 3 * right]


def differing(frame, other, rect):
    """The (x, y) of the pixels in `rect` where `frame` differs from
    `other` (a frame, or one colour given as 3 bytes)."""
    left, top, right, bottom = rect
    points = []
    for y in range(top, bottom):
        mine = row(frame, y, left, right)
        theirs = other * (right - left) if len(other) == 3 else row(other, y, left, right)
        if mine == theirs:
            continue
        points += [(left + i // 3, y) for i in range(0, len(mine), 3) if mine[i:i + 3] != theirs[i:i + 3]]
    return points


def box(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


class TwoPanelsInARow(unittest.TestCase):
    """One run, recorded: two text panels that follow each other."""

    @classmethod
    def setUpClass(cls):
        e2e.close_window(e2e.NOTEPAD)
        work = e2e.scratch("glitches")
        e2e.move_cursor(*START)
        cls.recording = Recording(work / "frames.rgb")
        try:
            player = e2e.Player(work, SCRIPT)
            try:
                # The finished panel as the screen shows it, without the cursor.
                _, cls.rect, _ = open_panel(30)
                time.sleep(0.5)
                cls.picture = bytes(Shot(0, 0, *SCREEN).raw)
                cls.continue_centre = controls()[1].centre
                if player.wait(30) != 0:
                    raise AssertionError("the player failed")
            finally:
                player.kill()
        finally:
            cls.recording.stop()
        # The desktop's own colour, from a corner no panel covers.
        cls.desktop = bytes(cls.picture[0:3])
        cls.states = [cls.classify(frame) for frame in cls.recording.frames()]
        os.remove(work / "frames.rgb")

    @classmethod
    def classify(cls, frame):
        """(what the panel's rectangle shows, its pixels that differ from the
        finished panel, the pixels outside the rectangle that differ from
        the desktop) of one frame: "desktop" where the rectangle shows
        nothing but the desktop (and maybe the cursor), else "panel"."""
        left, top, right, bottom = cls.rect
        outside = differing(frame, cls.desktop, (0, 0, SCREEN[0], top)) + \
            differing(frame, cls.desktop, (0, bottom, SCREEN[0], SCREEN[1])) + \
            differing(frame, cls.desktop, (0, top, left, bottom)) + \
            differing(frame, cls.desktop, (right, top, SCREEN[0], bottom))
        blank = cls.desktop * (right - left)
        covered = sum(1 for y in range(top, bottom) if row(frame, y, left, right) != blank)
        if covered <= 30:  # a cursor at most
            return "desktop", differing(frame, cls.desktop, cls.rect), outside
        return "panel", differing(frame, cls.picture, cls.rect), outside

    def phases(self):
        """The frame indexes of the runs of frames with and without a panel."""
        runs = []
        for i, (kind, _, _) in enumerate(self.states):
            if runs and runs[-1][0] == kind:
                runs[-1][2] = i
            else:
                runs.append([kind, i, i])
        return runs

    def test_the_cursor_never_shows_before_the_first_panel_or_between_the_two(self):
        runs = self.phases()
        self.assertEqual([kind for kind, _, _ in runs][:4], ["desktop", "panel", "desktop", "panel"],
                         f"frames: {runs}")
        # The run begins by hiding the cursor where the viewer left it: from
        # the first frame without it there on, nothing but the desktop shows
        # until the first panel is there (not the cursor parked elsewhere).
        first = runs[0]
        viewer = (START[0] - 2, START[1] - 2, START[0] + 20, START[1] + 26)

        def at_start(points):
            return any(viewer[0] <= x < viewer[2] and viewer[1] <= y < viewer[3] for x, y in points)
        hidden = next((i for i in range(first[1], first[2] + 1) if not at_start(self.states[i][2])), None)
        self.assertIsNotNone(hidden, "the cursor never went away before the first panel")
        shown = [i for i in range(hidden, first[2] + 1) if self.states[i][1] or self.states[i][2]]
        between = [i for i in range(runs[2][1], runs[2][2] + 1) if self.states[i][1] or self.states[i][2]]
        for name, frames in (("before the first panel", shown), ("between the panels", between)):
            with self.subTest(name):
                self.assertEqual(frames, [], "frames showing the cursor " + name + ": " + ", ".join(
                    f"{i} at {box(self.states[i][1] + self.states[i][2])}" for i in frames[:5]))
        # The recording does see a cursor: the viewer's at the start, and on
        # the panel, parked on Continue.
        self.assertTrue(at_start(self.states[0][2]), "the viewer's cursor is not in the first frame")
        on_panel = [i for i in range(runs[1][1], runs[1][2] + 1) if self.states[i][1]]
        self.assertTrue(on_panel, "the cursor never showed on the first panel")
        cx, cy = self.continue_centre
        left, top, right, bottom = box(self.states[on_panel[-1]][1])
        self.assertTrue(left - 2 <= cx <= right and top - 2 <= cy <= bottom,
                        f"the cursor on the panel at {(left, top, right, bottom)}, not on Continue {cx, cy}")

    def test_no_frame_shows_a_panel_partly_painted(self):
        cx, cy = self.continue_centre
        # The cursor drawn in, parked on Continue: its hot spot is its tip.
        cursor = (cx - 2, cy - 2, cx + 20, cy + 26)
        partial = []
        panels = 0
        for i, (kind, wrong, _) in enumerate(self.states):
            if kind != "panel":
                continue
            panels += 1
            stray = [p for p in wrong if not (cursor[0] <= p[0] < cursor[2] and cursor[1] <= p[1] < cursor[3])]
            if stray:
                partial.append(f"frame {i}: {len(stray)} pixels in {box(stray)}")
        self.assertGreater(panels, 60, "the panels were hardly recorded")
        self.assertEqual(partial, [], "frames showing a panel partly painted")


def ink_columns(rect):
    """For each line of dark text in the text box `rect`: the columns that
    hold any of its pixels."""
    left, top, right, bottom = (rect[0] + 3, rect[1] + 3, rect[2] - 3, rect[3] - 3)
    shot = Shot(left, top, right, bottom)
    dark = [[sum(shot.at(x, y)) < 3 * 110 for x in range(left, right)] for y in range(top, bottom)]
    lines, current = [], []
    for y, pixels in enumerate(dark):
        if any(pixels):
            current.append(y)
        elif current:
            lines.append(current)
            current = []
    if current:
        lines.append(current)
    return [[left + x for x in range(right - left) if any(dark[y][x] for y in ys)] for ys in lines]


class Blanks(unittest.TestCase):
    def test_the_blank_after_a_w_is_as_wide_as_the_others(self):
        # The sentence, then each of its words on a line of its own: a word
        # alone gives its width in pixels, so the blank after it in the
        # sentence is the space from its end to the next word's first pixel.
        words = ["then", "now", "and", "then"]
        script = ":#M\n" + " ".join(words) + "\n" + "".join(f".N{w}\n" for w in words[:-1]) + "#\n"
        player = e2e.Player(e2e.scratch("glitches_blank"), script)
        try:
            open_panel(30)
            e2e.poll(lambda: len(ink_columns(controls()[303].rect)) == len(words), 10, "the panel's text")
            sentence, *alone = ink_columns(controls()[303].rect)
            blanks = {}
            start = sentence[0]
            for word, columns in zip(words, alone):
                end = start + columns[-1] - columns[0] + 1
                start = next(c for c in sentence if c >= end)
                blanks[word] = start - end
            e2e.xdotool("key", "Escape")
            self.assertEqual(player.wait(20), 0)
        finally:
            player.kill()
        self.assertGreaterEqual(min(blanks.values()), 2, f"blanks after each word, in pixels: {blanks}")
        self.assertLessEqual(max(blanks.values()) - blanks["now"], 1, f"blanks after each word, in pixels: {blanks}")
        self.assertLessEqual(blanks["now"] - min(blanks.values()), 1, f"blanks after each word, in pixels: {blanks}")


if __name__ == "__main__":
    unittest.main()
