"""Typing reaches a console: a line typed by a script into cmd.exe's window
runs as it does when typed with the keyboard (shifted characters, the
Enter), side by side with xdotool."""

import time
import unittest
from pathlib import Path

import korvel_e2e as e2e

CMD = r"C:\windows\system32\cmd.exe"


def setUpModule():
    e2e.check_setup()


class Console(unittest.TestCase):
    def setUp(self):
        e2e.close_window(CMD)
        self.addCleanup(e2e.close_window, CMD)
        self.work = Path(e2e.scratch("console"))

    def test_a_typed_line_runs_in_cmd(self):
        for who in ("xdotool", "script"):
            e2e.close_window(CMD)
            out = self.work / f"fid_{who}.out"
            out.unlink(missing_ok=True)
            line = f"echo Fidelity>{out.name}"
            if who == "xdotool":
                self.assertEqual(e2e.play(self.work, ":(cmd.exe\n"), 0)
                e2e.wait_window(CMD)
                e2e.give_x_focus(CMD)
                e2e.xdotool("type", "--delay", 30, line)
                e2e.xdotool("key", "Return")
            else:
                self.assertEqual(e2e.play(self.work, f":(cmd.exe\n{line}]!\n"), 0)
            e2e.poll(out.exists, 10, f"{out.name} made by the line {who} typed")
            time.sleep(0.3)
            self.assertEqual(out.read_bytes().strip(), b"Fidelity", who)


if __name__ == "__main__":
    unittest.main()
