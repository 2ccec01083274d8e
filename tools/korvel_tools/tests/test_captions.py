"""The captions' timing, their places against the panels' whole lives, the
times of a video with idle stretches cut, and their text drawn as written."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from korvel_tools.captions import (BOX_BORDER, FONT_SIZE, LEAST_SHOWN, SHOWN, TOP_Y, PanelLife, bottom_y,
                                   caption_groups, caret_band, click_caption, filter_script,
                                   key_caption, panel_band, shifted, usable_caret)

H = 768
LOW = bottom_y(H)


def covers(y, band):
    """Whether a caption at `y` (the top of its text) covers rows band[0]..band[1]."""
    return y - BOX_BORDER < band[1] and y + FONT_SIZE + BOX_BORDER > band[0]


class Captions(unittest.TestCase):
    def test_names_of_keys_and_clicks(self):
        cases = [((35, "ctrl"), "Ctrl+End"), ((0x46, "alt"), "Alt+F"), ((13, "-"), "Enter"), ((9, "-"), "Tab"),
                 ((0x70, "-"), "F1"), ((0x79, "shift"), "Shift+F10"), ((37, "ctrl+shift"), "Ctrl+Shift+Left")]
        for (code, mods), name in cases:
            self.assertEqual(key_caption(code, mods), name)
        self.assertEqual(click_caption("L", False), "Click")
        self.assertEqual(click_caption("R", True), "Right double-click")

    def test_each_caption_stays_long_enough_and_close_ones_join(self):
        low_panel = [500, 600]
        groups = caption_groups([(1.0, "Enter", None, None), (1.2, "Tab", None, None),
                                 (3.0, "Continue", low_panel, None), (3.7, "Enter", None, None)], H)
        # Tab joins Enter from its own moment on: never shown before it happened.
        self.assertEqual([g[:3] for g in groups[:2]], [(1.0, 1.2, "Enter"), (1.2, 1.2 + SHOWN, "Enter   Tab")])
        self.assertEqual([g[2] for g in groups[2:]], ["Continue", "Enter"])
        for (start, end, _, _), after in zip(groups[1:], groups[2:] + [None]):
            self.assertGreaterEqual(end - start, LEAST_SHOWN)
        for (start, end, _, _), after in zip(groups, groups[1:]):
            self.assertLessEqual(end, after[0], "no two at once")
        self.assertEqual([g[3] for g in groups], [LOW, LOW, TOP_Y, LOW], "a panel in the lower half sends it up")

    def test_placement_keeps_clear_of_panel_and_caret(self):
        def caret_at(top):
            return (100, top, 102, top + 16)
        cases = [
            # name, panel's controls' y, caret, the place or None: anywhere that covers neither
            ("nothing known", None, None, LOW),
            ("caret high on the screen", None, caret_at(200), LOW),
            ("caret under the caption's place", None, caret_at(LOW + 4), TOP_Y),
            ("caret a line above the caption's box", None, caret_at(LOW - 10 - 4 - 32 - 1), LOW),
            ("caret close enough above that Enter takes it under the box", None, caret_at(LOW - 40), TOP_Y),
            ("caret on the taskbar's place, a line below the box", None, caret_at(H - 26), LOW),
            ("caret tall enough to meet every place", None, (100, 0, 102, H), LOW),
            ("panel low on the screen", [300, 600], None, TOP_Y),
            ("panel high on the screen", [100, 200], None, LOW),
            ("panel high, caret low: between them", [100, 200], caret_at(LOW), None),
            ("panel low, caret at the top: between them", [650], caret_at(TOP_Y), None),
            ("panel low and caret low", [650], caret_at(LOW), TOP_Y),
            ("panel low, a tall caret: the panel's place wins", [650], (100, 0, 102, H), TOP_Y),
        ]
        for name, panel_ys, caret, place in cases:
            with self.subTest(name):
                [(_, _, _, y)] = caption_groups([(1.0, "Enter", panel_ys, caret)], H)
                if place is not None:
                    self.assertEqual(y, place)
                    continue
                self.assertNotIn(y, (LOW, TOP_Y))
                self.assertFalse(covers(y, caret_band(caret)), y)
                self.assertFalse(covers(y, panel_band(H, panel_ys)), y)

    def test_a_caret_that_moves_is_kept_clear_of_wherever_it_was(self):
        high, low = (100, TOP_Y, 102, TOP_Y + 16), (100, LOW, 102, LOW + 16)
        # Two keys joined in one caption, the caret at the top for one and low for the other.
        [_, (_, _, text, y)] = caption_groups([(1.0, "Up", None, high), (1.3, "Down", None, low)], H)
        self.assertEqual(text, "Up   Down")
        self.assertFalse(covers(y, caret_band(high)) or covers(y, caret_band(low)), y)
        # The caret the next key finds is where the last one took it while its caption showed.
        groups = caption_groups([(1.0, "Enter", None, (100, 300, 102, 316)), (2.0, "Tab", None, low)], H)
        self.assertEqual([g[3] for g in groups], [TOP_Y, TOP_Y])
        # Not once that caption has gone.
        groups = caption_groups([(1.0, "Enter", None, (100, 300, 102, 316)), (1.0 + SHOWN + 0.5, "Tab", None, low)],
                                H)
        self.assertEqual([g[3] for g in groups], [LOW, TOP_Y])

    def test_a_caret_that_encloses_nothing_is_none(self):
        self.assertEqual(usable_caret((10, 700, 12, 716)), (10, 700, 12, 716))
        self.assertEqual(usable_caret((10, 700, 10, 716)), (10, 700, 10, 716), "a caret one pixel wide")
        for caret in [None, (12, 700, 10, 716), (10, 700, 12, 700)]:
            self.assertIsNone(usable_caret(caret), caret)

    def test_times_after_cuts(self):
        cuts = [(2.0, 5.0), (7.0, 8.0)]
        for at, expected in [(1.0, 1.0), (3.0, 2.0), (5.0, 2.0), (6.0, 3.0), (7.5, 4.0), (9.0, 5.0)]:
            self.assertAlmostEqual(shifted(at, cuts), expected)


class PanelLives(unittest.TestCase):
    """A caption keeps clear of a panel at every moment the panel may be on
    the screen: while it opens, while it waits and while it closes."""

    def test_each_moment_of_a_low_panels_life_sends_the_caption_up(self):
        life = PanelLife(opened=5.0)
        life.closed, life.ys = 8.0, [600, 650]
        a, b = life.span(end=100.0)
        cases = [
            # caption's moment, whether it shows while the panel may be there
            ("long before it opens", 1.0, False),
            ("shown still as it opens", 5.0 - SHOWN + 0.05, True),
            ("shown from a moment before its line is read", a + 0.01, True),
            ("while it waits", 6.5, True),
            ("the Continue that closes it", 8.0, True),
            ("while its window goes", b - 0.01, True),
            ("once it has gone", b + 0.01, False),
        ]
        for name, at, meets in cases:
            with self.subTest(name):
                [(start, end, _, y)] = caption_groups([(at, "Enter", None, None)], H, [life])
                self.assertEqual(y, TOP_Y if meets else LOW)
                if meets:
                    self.assertFalse(covers(y, panel_band(H, life.ys)), y)

    def test_the_panels_traced_place_is_kept_clear_of_whole(self):
        # A form in the middle: its title lies well above its first field,
        # which the controls' centres alone do not tell.
        high_caret = (100, 42, 102, 56)
        for place, where in [((404, 280, 637, 488), LOW), ((404, 280, 637, 740), None)]:
            life = PanelLife(opened=1.0)
            life.closed, life.ys, life.place = 4.0, [353, 374, 464], place
            [(_, _, _, y)] = caption_groups([(3.5, "Continue", None, high_caret)], H, [life])
            with self.subTest(place=place):
                self.assertFalse(covers(y, place[1::2]), y)
                self.assertFalse(covers(y, caret_band(high_caret)), y)
                if where is not None:
                    self.assertEqual(y, where)
                else:
                    self.assertLess(y + FONT_SIZE + BOX_BORDER, 280)

    def test_a_panel_never_closed_lasts_to_the_end_and_one_without_controls_is_no_obstacle(self):
        open_to_the_end = PanelLife(opened=2.0)
        open_to_the_end.ys = [700]
        [(_, _, _, y)] = caption_groups([(50.0, "Enter", None, None)], H, [open_to_the_end])
        self.assertEqual(y, TOP_Y)
        shown_nothing = PanelLife(opened=2.0)
        shown_nothing.closed = 60.0
        [(_, _, _, y)] = caption_groups([(3.0, "Enter", None, None)], H, [shown_nothing])
        self.assertEqual(y, LOW)


@unittest.skipUnless(shutil.which("ffmpeg") and shutil.which("tesseract"),
                     "needs ffmpeg and tesseract-ocr (tools/install-deps)")
class DrawnAsWritten(unittest.TestCase):
    """Each caption's text is drawn by ffmpeg exactly as written, read back
    by OCR: nothing in it is expanded, from a folder whose name holds the
    filter's own special characters."""

    def read_back(self, work, text):
        script = filter_script(work, [(0.0, 5.0, text, 300)], [])
        frame, crop = work / "frame.png", work / "crop.png"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "color=c=white:s=1024x768:d=1", "-filter_script:v", str(script), "-frames:v", "1",
                        "-y", str(frame)], check=True, timeout=60)
        subprocess.run(["convert", str(frame), "-crop", "1024x80+0+280", "-negate", "-resize", "200%", str(crop)],
                       check=True, timeout=60)
        return subprocess.run(["tesseract", str(crop), "-", "--psm", "7"], capture_output=True, text=True,
                              check=True, timeout=60).stdout.strip()

    def test_percent_backslash_colon_and_quotes(self):
        with tempfile.TemporaryDirectory() as tmp:
            work = Path(tmp) / "it's a:b\\c,d;[e] 100%"
            work.mkdir()
            for text in ['Typed "50% off"', "%{pts} and %%", "Saved to C:\\Users\\ann", "it's 'quoted'", "a=b; [c], d"]:
                with self.subTest(text):
                    self.assertEqual(self.read_back(work, text), text)


if __name__ == "__main__":
    unittest.main()
