"""Clicks land where a person's do, side by side with xdotool's real input
on Wine's notepad: the radio button "Up" inside the Find dialog's group box
"Direction" is checked by a script's click as by a real one; a double click
on a word selects the whole word as a real one does; a click on the Search
menu and then on its item "Go To..." opens the Go To Line dialog."""

import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

UP, DIRECTION = 1056, 1072   # the radio button and its group box in the Find dialog
LAUNCH = ":(notepad.exe|1\n"  # maximised: the same geometry every time
GO_TO = "Go To Line"


def setUpModule():
    e2e.check_setup()


def rects(title):
    numbers = [int(n) for n in re.findall(r"-?\d+", e2e.inspect_out("rect", title))]
    return numbers[:4], numbers[4:8]


def control(title, ident):
    """(left, top, right, bottom), check state of a dialog's control."""
    l, t, r, b, check = map(int, e2e.inspect_out("control", title, ident).split())
    return (l, t, r, b), check


def close_all():
    for title in (GO_TO, "Find", e2e.NOTEPAD):
        e2e.close_window(title)


class SideBySide(unittest.TestCase):
    def setUp(self):
        close_all()
        self.addCleanup(close_all)
        self.work = e2e.scratch("clicks")

    def real_click(self, x, y, repeat=1):
        e2e.give_x_focus(e2e.NOTEPAD)
        e2e.move_cursor(x, y)
        e2e.xdotool("click", "--repeat", repeat, "--delay", 80, 1)

    def test_radio_button_inside_a_group_box(self):
        for who in ("xdotool", "script"):
            close_all()
            self.assertEqual(e2e.play(self.work, LAUNCH + "%f\n"), 0)
            e2e.wait_window("Find")
            (l, t, r, b), check = control("Find", UP)
            self.assertEqual(check, 0, "Up is checked before the click")
            x, y = l + 8, (t + b) // 2
            # The window under the point is the group box, which lets a
            # person's click through to the radio button.
            self.assertIn("|Direction", e2e.inspect_out("hittest", x, y))
            if who == "xdotool":
                e2e.give_x_focus("Find")
                e2e.move_cursor(x, y)
                e2e.xdotool("click", 1)
            else:
                self.assertEqual(e2e.play(self.work, f":M{x}|{y}\n:BL1:BL0\n"), 0)
            e2e.poll(lambda: control("Find", UP)[1] == 1, 5, f"Up checked by {who}'s click")

    def test_double_click_selects_the_word(self):
        selections = {}
        for who in ("xdotool", "script"):
            close_all()
            self.assertEqual(e2e.play(self.work, LAUNCH + "hello world again\n"), 0)
            _, client = rects(e2e.NOTEPAD)
            px, py = map(int, e2e.inspect_out("charpos", e2e.NOTEPAD, "Edit", 8).split("\n")[0].split())
            x, y = client[0] + px + 2, client[1] + py + 5  # inside the "r" of "world"
            if who == "xdotool":
                self.real_click(x, y, repeat=2)
            else:
                self.assertEqual(e2e.play(self.work, f":M{x}|{y}\n:BL1:BL0:BL2:BL0\n"), 0)
            time.sleep(0.5)
            selections[who] = tuple(map(int, e2e.inspect_out("sel", e2e.NOTEPAD, "Edit").split()))
        self.assertEqual(selections["script"], selections["xdotool"])
        start, end = selections["script"]
        self.assertEqual("hello world again"[start:end].strip(), "world")

    def test_menu_item_chosen_with_the_mouse(self):
        # Alt+S shows where the Search menu is: its popup's left edge is the
        # item's, and the popup's last item is "Go To...".
        player = e2e.Player(self.work, LAUNCH + "ab@s:=3000]Z:=1]Z\n")
        try:
            e2e.poll(lambda: e2e.inspect("popup", e2e.NOTEPAD)[0] == 0, 15, "the Search menu by its key")
            left, top, right, bottom = map(int, e2e.inspect_out("popup", e2e.NOTEPAD).split())
            self.assertEqual(player.wait(30), 0)
        finally:
            player.kill()
        _, client = rects(e2e.NOTEPAD)
        bar = (left + 12, client[1] - 6)
        self.assertEqual(e2e.inspect_out("hittest", *bar).split()[-1], "5", f"{bar} is not on the menu bar")
        # Go To... holds the popup's last quarter; the point differs from
        # the popup's client coordinates, which would choose another item.
        item = ((left + right) // 2, top + (bottom - top) * 7 // 8)
        script = f":M{bar[0]}|{bar[1]}\n:BL1:BL0\n:M{item[0]}|{item[1]}|3\n:BL1:BL0\n"
        self.assertEqual(e2e.play(self.work, script), 0)
        e2e.wait_window(GO_TO)
        self.assertFalse(e2e.window_exists("Find"), "another item of the menu was chosen")


if __name__ == "__main__":
    unittest.main()
