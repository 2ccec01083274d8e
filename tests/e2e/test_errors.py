"""A failing run shows one message box with Wine's default caption "Error"
and the player's text; the viewer can answer it with the real keyboard, and
then the player ends with exit code 1 and the cursor back in place."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

START_CURSOR = (640, 480)

FOLDER = object()  # the script's name is that of a folder

# (what, script text, None for no script file or FOLDER, script name, message)
CASES = [
    ("launch of a program that does not exist", ":(nosuchprog.exe\n", "script.txt",
     "Can't launch nosuchprog.exe: the program was not found"),
    ("missing script file", None, "nosuch.txt", "Can't open script: nosuch.txt"),
    ("go-to a label that no line defines", "ab\n:GNoSuchLabel\n:Lnosuchlabel\n", "script.txt",
     "Can't find label: <:LNoSuchLabel>"),
    ("find a window that no program has", ":<No Such Window|3\n", "script.txt",
     "Can't find No Such Window"),
    # Device names are no scripts, even with a file of that name beside.
    ("the console as the script", "abc\n", "con.txt", "Can't open script: con.txt"),
    ("the null device as the script", "abc\n", "NUL.txt", "Can't open script: NUL.txt"),
    ("a folder as the script", FOLDER, "demos", "Can't open script: demos is a folder, not a script file"),
]


def setUpModule():
    e2e.check_setup()


class ErrorMessages(unittest.TestCase):
    def test_error_box_text_and_real_answer(self):
        for i, (what, script, name, message) in enumerate(CASES):
            with self.subTest(what):
                work = e2e.scratch(f"errors_{i}")
                e2e.move_cursor(*START_CURSOR)
                # A console that stays open, as a terminal's does.
                # On a terminal, as a user starts it: "con.txt" would read it.
                if script is FOLDER:
                    (work / name).mkdir()
                    script = None
                player = e2e.Player(work, script, name, console=True)
                try:
                    shown = e2e.answer_error_box(message)
                    self.assertEqual(shown, "shown", "the cursor is hidden under the message box")
                    self.assertEqual(player.wait(15), 1, "an error fails the run")
                finally:
                    player.kill()
                self.assertFalse(e2e.window_exists(e2e.ERROR_CAPTION))
                self.assertEqual(e2e.cursor(), ("shown",) + START_CURSOR)


if __name__ == "__main__":
    unittest.main()
