"""The panels' 3-D look in korvel.exe under Wine, read off the Xvfb screen:
the patterned background and its phase, the rings of the raised and sunken
frames, the cyan backgrounds and black text; the panel dragged with real
xdotool input by its background, its border and its read-only text, the
cursor confined to its new place, and typing into the read-only text
changing nothing; with ":R0" the plain controls.  kvcombo.exe, a test-only
dialog linked with the look, shows its combo boxes' colours and frames."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.panels import clip, controls  # noqa: E402
from korvel_tools.e2e.screen import Shot  # noqa: E402

WHITE, LIGHT, DARK = (255, 255, 255), (192, 192, 192), (128, 128, 128)
CYAN, BLACK, RED = (0, 255, 255), (0, 0, 0), (255, 0, 0)
# The panel pattern as it shows on the screen, top row first: X light grey.
PATTERN = ["XX.XXX.X", "XXX.X.X.", ".XXX.XXX", "X.X.XXX.", "XX.XXX.X", "X.XXX.X.", ".XXX.XXX", "X.X.X.XX"]
COMBO = e2e.WINDOWS_DIR / "kvcombo.exe"
SCREEN = (1024, 768)


def setUpModule():
    e2e.check_setup()
    if not COMBO.is_file():
        raise e2e.SetupError(f"the Windows build is missing {COMBO}")


def screen(rect):
    return Shot(*rect)


def pattern_at(shot, left, top, origin):
    """Whether the 8 x 8 block at (left, top) is the panel pattern laid from `origin`."""
    ox, oy = origin
    for y in range(top, top + 8):
        for x in range(left, left + 8):
            want = LIGHT if PATTERN[(y - oy) % 8][(x - ox) % 8] == "X" else WHITE
            if shot.at(x, y) != want:
                return False
    return True


def panel():
    """(rect, client origin, focused control id) of the open panel."""
    line = e2e.poll(lambda: e2e.inspect("panel")[1].strip() if e2e.inspect("panel")[0] == 0 else None, 20, "the panel")
    parts = line.split()
    return tuple(int(v) for v in parts[1:5]), (int(parts[6]), int(parts[7])), int(parts[8])


def rings(shot, rect, count):
    """The colours of the first `count` rings on each side, at the middle of each side."""
    l, t, r, b = rect
    mx, my = (l + r) // 2, (t + b) // 2
    return {"left": [shot.at(l + i, my) for i in range(count)], "top": [shot.at(mx, t + i) for i in range(count)],
            "right": [shot.at(r - 1 - i, my) for i in range(count)],
            "bottom": [shot.at(mx, b - 1 - i) for i in range(count)]}


def drag(start, delta, steps=10):
    x, y = start
    e2e.xdotool("mousemove", x, y, "mousedown", "1")
    time.sleep(0.2)
    dx, dy = delta
    for i in range(1, steps + 1):
        e2e.xdotool("mousemove", x + dx * i // steps, y + dy * i // steps)
        time.sleep(0.03)
    time.sleep(0.2)
    e2e.xdotool("mouseup", "1")


def stop_panel(player):
    e2e.xdotool("mousemove", *controls()[2].centre, "click", "1")
    player.wait(20)


class LookedAt(unittest.TestCase):
    def play(self, script):
        work = e2e.scratch("look_" + self._testMethodName)
        player = e2e.Player(work, script)
        self.addCleanup(player.kill)
        return player

    def wait_painted(self, check, what):
        """The panel's paint can follow its opening by a moment."""
        return e2e.poll(check, 10, what, interval=0.2)

    def test_text_panel_pattern_bezel_and_cyan(self):
        player = self.play(":#M\nSome words.\n#\n")
        rect, origin, _ = panel()
        items = controls()
        gap = (items[1].rect[2] + 3, items[1].rect[1] + 3)  # between Continue and Stop
        self.wait_painted(lambda: pattern_at(screen(rect), *gap, origin), "the pattern between the buttons")
        shot = screen(rect)
        # The phase follows the client area's corner, not any other.
        self.assertFalse(pattern_at(shot, *gap, (origin[0] + 1, origin[1])))
        # Raised bezel four rings deep: white / dark grey outside, two light
        # rings, dark grey / white inside.
        self.assertEqual(rings(shot, items[202].rect, 4),
                         {"left": [WHITE, LIGHT, LIGHT, DARK], "top": [WHITE, LIGHT, LIGHT, DARK],
                          "right": [DARK, LIGHT, LIGHT, WHITE], "bottom": [DARK, LIGHT, LIGHT, WHITE]})
        l, t, r, b = items[303].rect
        self.assertEqual(shot.at(r - 8, b - 8), CYAN, "the text's own background")
        stop_panel(player)

    def test_form_fields_sunken_cyan_black_text_and_transparent_labels(self):
        player = self.play(":$2MMMM\n:%M\nYour details\n1Name\n2Town\n%\n")
        rect, origin, _ = panel()
        items = controls()
        field = items[502].rect  # not the focused field, whose text shows selected
        self.wait_painted(lambda: screen(field).at(field[0], (field[1] + field[3]) // 2) == DARK, "the field's frame")
        shot = screen(rect)
        self.assertEqual(rings(shot, field, 1), {"left": [DARK], "top": [DARK], "right": [WHITE], "bottom": [WHITE]})
        l, t, r, b = field
        self.assertEqual(shot.at(r - 4, (t + b) // 2), CYAN)
        inside = [shot.at(x, y) for x in range(l + 2, r - 2) for y in range(t + 2, b - 2)]
        self.assertGreater(inside.count(BLACK), 10, "no black text in the field")
        # A label is drawn transparently: the pattern shows through, laid
        # from the label's own corner.
        label = items[522].rect
        self.assertTrue(pattern_at(shot, label[0], label[1], (label[0], label[1])), "the label's background")
        stop_panel(player)

    def test_menu_title_sunken_and_item_area_raised(self):
        player = self.play(":*M\nWhere to?\n1A|First\n2B|Second\n*\n:LA\n:LB\n")
        rect, _, _ = panel()
        items = controls()
        self.wait_painted(lambda: screen(items[301].rect).at(items[301].rect[0], items[301].centre[1]) == WHITE,
                          "the item area's frame")
        shot = screen(rect)
        self.assertEqual(rings(shot, items[202].rect, 4)["left"], [DARK, LIGHT, LIGHT, WHITE])
        self.assertEqual(rings(shot, items[202].rect, 4)["bottom"], [WHITE, LIGHT, LIGHT, DARK])
        self.assertEqual(rings(shot, items[301].rect, 4)["top"], [WHITE, LIGHT, LIGHT, DARK])
        l, t, r, b = items[301].rect
        self.assertEqual(shot.at(r - 6, b - 6), CYAN, "the item area's background")
        self.assertEqual(shot.at(items[902].rect[2] - 3, items[902].centre[1]), CYAN, "a choice's background")
        stop_panel(player)

    def test_with_r0_the_plain_controls(self):
        player = self.play(":R0\n:#M\nSome words.\n#\n")
        rect, origin, _ = panel()
        items = controls()
        gap = (items[1].rect[2] + 3, items[1].rect[1] + 3)
        time.sleep(0.5)
        shot = screen(rect)
        block = {shot.at(x, y) for x in range(gap[0], gap[0] + 8) for y in range(gap[1], gap[1] + 8)}
        self.assertEqual(len(block), 1, "a plain panel has a plain background")
        self.assertNotEqual(rings(shot, items[202].rect, 2)["left"], [WHITE, LIGHT])
        stop_panel(player)


class Dragged(unittest.TestCase):
    def setUp(self):
        work = e2e.scratch("look_" + self._testMethodName)
        lines = [" ".join(f"word{i}" for i in range(j, j + 20)) for j in range(0, 300, 20)]
        self.player = e2e.Player(work, ":#M\n" + "\n".join(lines) + "\n#\n")
        self.addCleanup(self.player.kill)
        self.rect, _, _ = panel()
        self.items = controls()
        self.assertTrue(self.items[101].visible, "the long text is in the read-only scrolling box")

    def dragged_by(self, start, delta):
        drag(start, delta)
        want = (self.rect[0] + delta[0], self.rect[1] + delta[1], self.rect[2] + delta[0], self.rect[3] + delta[1])
        e2e.poll(lambda: panel()[0] == want, 10, f"the panel moved by {delta}")
        e2e.poll(lambda: clip() == want, 10, "the cursor confined to the panel's new place")
        self.rect = want

    def test_by_background_border_and_read_only_text(self):
        self.dragged_by((self.items[1].rect[2] + 5, self.items[1].centre[1]), (-90, -70))
        left, top, right, bottom = self.rect
        self.dragged_by((left + 1, (top + bottom) // 2), (40, 30))
        l, t, r, b = controls()[101].rect
        self.dragged_by((l + 30, (t + b) // 2), (25, -35))
        stop_panel(self.player)

    def test_typing_into_the_read_only_text_changes_nothing(self):
        text = self.items[101].text
        for _ in range(6):
            if panel()[2] == 101:
                break
            e2e.xdotool("key", "Tab")
            time.sleep(0.1)
        self.assertEqual(panel()[2], 101, "Tab reaches the read-only text")
        e2e.xdotool("type", "--delay", "30", "xyz")
        e2e.xdotool("key", "BackSpace", "Delete", "ctrl+x", "ctrl+v")
        time.sleep(0.5)
        self.assertEqual(controls()[101].text, text)
        self.assertTrue(self.player.running())
        stop_panel(self.player)


class DraggedOffTheScreen(unittest.TestCase):
    def test_over_each_edge_the_buttons_stay_whole_and_clickable(self):
        # The pointer walks far past the edge; the panel stops where its
        # Continue and Stop would leave the screen, the clip (which follows
        # the panel) stays a usable part of the screen, a real click on
        # Continue ends the run, and no clip is left after it.
        width, height = SCREEN
        for edge, (ux, uy) in (("left", (-1, 0)), ("right", (1, 0)), ("top", (0, -1)), ("bottom", (0, 1))):
            with self.subTest(edge):
                player = e2e.Player(e2e.scratch("look_off_" + edge), ":#M\nDragged off the screen.\n#\n")
                self.addCleanup(player.kill)
                start, _, _ = panel()
                items = controls()
                x, y = items[1].rect[2] + 5, items[1].centre[1]  # the background beside Continue
                e2e.xdotool("mousemove", x, y, "mousedown", "1")
                time.sleep(0.2)
                for _ in range(50):
                    x, y = min(max(x + 30 * ux, 0), width - 1), min(max(y + 30 * uy, 0), height - 1)
                    e2e.xdotool("mousemove", x, y)
                    time.sleep(0.02)
                time.sleep(0.2)
                e2e.xdotool("mouseup", "1")
                rect = e2e.poll(lambda: (lambda r: r if r != start else None)(panel()[0]), 10, "the panel dragged")
                items = controls()
                buttons = (min(items[1].rect[0], items[2].rect[0]), min(items[1].rect[1], items[2].rect[1]),
                           max(items[1].rect[2], items[2].rect[2]), max(items[1].rect[3], items[2].rect[3]))
                self.assertTrue(0 <= buttons[0] and buttons[2] <= width and 0 <= buttons[1] and buttons[3] <= height,
                                f"the buttons {buttons} left the screen (panel {rect})")
                # The panel went as far over that edge as it may.
                far = {"left": buttons[0] == 0, "right": buttons[2] == width,
                       "top": buttons[1] == 0, "bottom": buttons[3] == height}
                self.assertTrue(far[edge], f"the panel {rect} stopped short of the {edge} edge")
                want = (max(rect[0], 0), max(rect[1], 0), min(rect[2], width), min(rect[3], height))
                e2e.poll(lambda: clip() == want, 10, f"the cursor confined to the panel's part of the screen {want}")
                e2e.xdotool("mousemove", *items[1].centre, "click", "1")
                self.assertEqual(player.wait(20), 0)
                e2e.poll(lambda: not e2e.guards_running(), 10, "the player's guard to go")
                self.assertEqual(clip(), (0, 0) + SCREEN, "a clip outlived the run")


class ComboBoxes(unittest.TestCase):
    def test_colours_and_the_drop_down_lists_frame(self):
        process = subprocess.Popen(["wine", str(COMBO)], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        boxes = {}
        for line in process.stdout:
            if line.strip() == "ready":
                break
            v = [int(x) for x in line.split()]
            boxes[v[0]] = {"box": tuple(v[1:5]), "edit": tuple(v[5:9]), "list": tuple(v[9:13])}
        self.assertEqual(sorted(boxes), [601, 602, 603])
        dropdown_list, dropdown, simple = boxes[603]["box"], boxes[602]["edit"], boxes[601]["list"]
        e2e.poll(lambda: screen(dropdown_list).at(dropdown_list[0], (dropdown_list[1] + dropdown_list[3]) // 2) == DARK,
                 10, "the drop-down list's frame", interval=0.2)
        shot = Shot(0, 0, 1024, 768)
        # The drop-down list is framed sunken by ComboControlProc; the edit field of
        # the drop-down one by its own procedure, with the combo box's style.
        for rect in (dropdown_list, dropdown):
            self.assertEqual(rings(shot, rect, 1), {"left": [DARK], "top": [DARK], "right": [WHITE], "bottom": [WHITE]},
                             rect)

        def colours(rect):
            l, t, r, b = rect
            return [shot.at(x, y) for x in range(l + 2, r - 2) for y in range(t + 2, b - 2)]

        # Red text ("CtlColor" 13) over light grey, in every part.
        for what, rect in (("drop-down list", dropdown_list), ("drop-down edit", dropdown), ("simple list", simple)):
            pixels = colours(rect)
            self.assertGreater(pixels.count(RED), 10, what)
            self.assertGreater(pixels.count(LIGHT), len(pixels) // 3, what)
        e2e.xdotool("key", "Escape")
        self.assertEqual(process.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
