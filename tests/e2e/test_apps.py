"""Application control against real programs: ":<" finds a window by its
title and shows, hides or closes it; programs launched with ":(" get the
typing, stay after a normal end and are closed after an error or by ":)"."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

LEDGER = "Ledger"

# One run each, in this order, against the same probe titled "Ledger":
# (script line, the window's state afterwards, or None for closed)
FIND_CASES = [
    (":<Ledger|3", {"visible": 0}),
    (":<Ledger", {"visible": 1, "iconic": 0, "zoomed": 0, "foreground": 1}),
    (":<Ledger|2", {"visible": 1, "iconic": 1}),
    (":<Ledger|0", {"visible": 1, "iconic": 0, "zoomed": 0, "foreground": 1}),
    (":<Ledger|1", {"visible": 1, "zoomed": 1, "foreground": 1}),
    (":<Ledger|x", {"visible": 1, "iconic": 0, "zoomed": 0}),  # no digit: shown normally
    (":<Ledger||2", {"iconic": 1}),                       # further bars are skipped
    (":<Ledger|4", None),
]

LAUNCH = ":(kvprobe.exe app.log|0\n"
# (what, script, message of the error box or None, the program still runs after)
LIFETIME_CASES = [
    ("a normal end leaves it running", LAUNCH + "ab\n", None, True),
    ("an error closes it", LAUNCH + "ab\n:GNoSuchLabel\n", "Can't find label: <:LNoSuchLabel>",
     False),
    (":) closes it", LAUNCH + "ab\n:)\n", None, False),
]


def setUpModule():
    e2e.check_setup()


class FindWindow(unittest.TestCase):
    def test_show_hide_and_close_by_title(self):
        work = e2e.scratch("apps_find")
        probe = e2e.Probe(work, title=LEDGER)
        self.addCleanup(probe.close)
        for line, state in FIND_CASES:
            with self.subTest(line):
                self.assertEqual(e2e.play(work, line + "\n"), 0)
                if state is None:
                    e2e.wait_gone(LEDGER)
                    probe.process.wait(10)
                    self.assertIn("destroy", e2e.log_comments(probe.log))
                else:
                    got = e2e.window_state(LEDGER)
                    self.assertEqual({k: got[k] for k in state}, state)


class LaunchedPrograms(unittest.TestCase):
    def setUp(self):
        e2e.close_window("Korvel Probe")
        self.addCleanup(e2e.close_window, "Korvel Probe")

    def test_launched_program_lifetime(self):
        for i, (what, script, message, stays) in enumerate(LIFETIME_CASES):
            with self.subTest(what):
                work = e2e.scratch(f"apps_launch_{i}")
                player = e2e.Player(work, script)
                try:
                    if message:
                        e2e.answer_error_box(message)
                    self.assertEqual(player.wait(20), 1 if message else 0)
                finally:
                    player.kill()
                chars = [m.wparam for m in e2e.read_log(work / "app.log") if m.msg == e2e.WM_CHAR]
                self.assertEqual(chars, [0x61, 0x62], "the typing did not reach the launched program")
                if stays:
                    self.assertTrue(e2e.window_exists("Korvel Probe"))
                else:
                    e2e.wait_gone("Korvel Probe")
                    self.assertIn("destroy", e2e.log_comments(work / "app.log"))
                e2e.close_window("Korvel Probe")


# A program in a menu or a modal dialog still closes, on ":)" and at the
# finish after an error: (what, script, message of the error box or None)
MODAL_CASES = [
    (":) with the menu bar selected", ":(notepad.exe\n:=100\nab@f]Z:)\n", None),
    (":) with a menu open", ":(notepad.exe\n:=100\nab@f:)\n", None),
    ("the finish after an error, with the menu bar selected",
     ":(notepad.exe\n:=100\nab@f]Z:GNowhere\n", "Can't find label: <:LNowhere>"),
    (":) with a modal dialog open", ":(notepad.exe\n:=300\nab%o:T:T:)\n", None),
]


class ModalStates(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_program_in_a_menu_or_dialog_closes(self):
        for i, (what, script, message) in enumerate(MODAL_CASES):
            with self.subTest(what):
                work = e2e.scratch(f"apps_modal_{i}")
                player = e2e.Player(work, script)
                try:
                    if message:
                        e2e.answer_error_box(message)
                    self.assertEqual(player.wait(30), 1 if message else 0)
                finally:
                    player.kill()
                try:
                    e2e.wait_gone(e2e.NOTEPAD, 10)
                finally:
                    e2e.close_window(e2e.NOTEPAD)
                self.assertFalse(e2e.window_exists("Open"), "the dialog stayed")


if __name__ == "__main__":
    unittest.main()
