"""korvel.exe's command line: "/?" and "--help" answer with a message box
that gives the usage, and a script name with blanks, quoted, is played."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402


def setUpModule():
    e2e.check_setup()


class CommandLine(unittest.TestCase):
    def test_usage_box(self):
        for word in ("/?", "--help"):
            with self.subTest(word):
                work = e2e.scratch("command_line_help")
                player = e2e.Player(work, None, word)
                try:
                    e2e.wait_window("Korvel", 15)
                    # The usage has several lines: look at the dialog's whole text.
                    box = e2e.inspect_out("dialog", "Korvel")
                    self.assertRegex(box, r"(?i)static\|Usage: korvel\.exe \[SCRIPT\]\n")
                    self.assertIn("1 after an error message.", box)
                    self.assertRegex(box, r"(?i)button\|OK")
                    e2e.poll(lambda: e2e.x_focused_title() == "Korvel", 10, "the X focus on the box")
                    e2e.xdotool("key", "Return")
                    self.assertEqual(player.wait(15), 0)
                finally:
                    player.kill()

    def test_quoted_name_with_blanks(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        work = e2e.scratch("command_line_blank")
        # wine quotes an argument that holds blanks, as a Windows shell does.
        player = e2e.Player(work, ":(notepad.exe\nplayed\n", "my demo script.txt")
        self.assertEqual(player.wait(30), 0)
        self.assertFalse(e2e.window_exists(e2e.ERROR_CAPTION))
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), "played")


if __name__ == "__main__":
    unittest.main()
