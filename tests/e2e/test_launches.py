"""Launching and closing a program again and again leaves the player's
process with as many handles as before: a demonstration that loops for days
must not grow.  The launch still waits for the program's window."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

PLAYER_TITLE = "Korvel 1.3 - help@korvel.example"  # the hidden player window
LAUNCHES = 30
# After ":)" a pause of 150 ms lets the closed probe end: the next launch
# would take it, still active, for the new one.
PAIR = ":(kvprobe.exe launched.log|0\n:)\n:=150\n:LPause\n:=1\n"


def close_probes():
    while e2e.window_exists("Korvel Probe"):
        e2e.inspect("kill", "Korvel Probe")


def marker(title):
    """A launched probe that the script keeps open for 2.5 s, so that the
    test can count the player's handles meanwhile."""
    return f":(kvprobe.exe {title.replace(' ', '')}.log {title}|0\n:=2500\na\n:=1\n:)\n"


def setUpModule():
    e2e.check_setup()


class Launches(unittest.TestCase):
    def test_handle_count_stays_flat_over_many_launches(self):
        work = e2e.scratch("launches")
        close_probes()
        self.addCleanup(close_probes)
        script = PAIR * 3 + marker("First Mark") + PAIR * LAUNCHES + marker("Last Mark")
        player = e2e.Player(work, script)
        self.addCleanup(player.kill)
        e2e.wait_window("First Mark", 30)
        before = int(e2e.inspect_out("handles", PLAYER_TITLE))
        e2e.wait_window("Last Mark", 60)
        after = int(e2e.inspect_out("handles", PLAYER_TITLE))
        self.assertEqual(player.wait(30), 0)
        self.assertGreater(before, 0)
        self.assertLess(after - before, 5, f"{before} handles grew to {after} over {LAUNCHES + 1} launches")
        # Every launch waited for its window and typed into the marked ones.
        for title in ("First Mark", "Last Mark"):
            chars = [m.wparam for m in e2e.read_log(work / f"{title.replace(' ', '')}.log") if m.msg == e2e.WM_CHAR]
            self.assertEqual(chars, [0x61], title)


if __name__ == "__main__":
    unittest.main()
