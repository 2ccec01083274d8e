"""While a script plays, the viewer's hands are off: real keyboard and mouse
input sent through X does not reach the focused window, and the cursor is
hidden and parked; after the run the input gets through again and the cursor
is back where the viewer left it."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

PROBE_CENTRE = (360, 260)  # kvprobe's window spans (120, 100) to (600, 420)
START_CURSOR = (700, 500)  # outside the probe and away from the parking corner
PARKED = (1023, 767)       # the bottom-right pixel of the 1024x768 screen

# Slow enough that input can be sent while it plays: 40 steps of 40 ms.
SLOW_SCRIPT = ":=40" + "a" * 40 + "\n"


def setUpModule():
    e2e.check_setup()


def real_input(messages):
    """Key messages without the player's mark, and any button message."""
    return [m for m in messages
            if (m.msg in e2e.KEY_MESSAGES and not m.synthesized) or m.msg in e2e.BUTTON_MESSAGES]


def send_real_input(key):
    # The click goes where the pointer is: onto the probe if moves get
    # through, else at the parked corner, so a leaking click shows only
    # together with leaking moves; the key shows on its own.
    e2e.xdotool("key", key)
    e2e.xdotool("mousemove", *PROBE_CENTRE, "click", "1")


def both_arrived(probe, vk):
    """The real input at the probe once it holds a key-down of `vk` and a click."""
    got = real_input(probe.messages())
    keys = any(m.msg == e2e.WM_KEYDOWN and m.wparam == vk for m in got)
    clicks = any(m.msg == e2e.WM_LBUTTONDOWN for m in got)
    return got if keys and clicks else None


class HandsOff(unittest.TestCase):
    def setUp(self):
        self.work = e2e.scratch("hands_off_" + self._testMethodName)
        self.probe = e2e.Probe(self.work)
        self.addCleanup(self.probe.close)
        e2e.move_cursor(*START_CURSOR)

    def start_and_wait_for_typing(self, script=SLOW_SCRIPT):
        player = e2e.Player(self.work, script)
        self.addCleanup(player.kill)
        e2e.poll(self.probe.chars, 15, "the first typed character at the probe")
        return player

    def test_real_input_is_dropped_while_playing_and_arrives_after(self):
        player = self.start_and_wait_for_typing(SLOW_SCRIPT)
        e2e.give_x_focus(self.probe.title)
        send_real_input("q")
        # The player must still be typing well after the input went in, so
        # that the input was handled while the lock was on.
        typed = len(self.probe.chars())
        e2e.poll(lambda: len(self.probe.chars()) >= typed + 5, 10, "five more typed characters")
        self.assertTrue(player.running(), "the script ended before the input was checked")
        self.assertEqual(player.wait(), 0)
        self.assertEqual(len(self.probe.chars()), 40)
        leaked = real_input(self.probe.messages())
        self.assertEqual([e2e.name(m.triple()) for m in leaked], [],
                         "real input reached the window while the script played")

        # The same input, now that the run is over, must arrive; otherwise the
        # check above proved nothing.
        e2e.give_x_focus(self.probe.title)
        send_real_input("w")
        arrived = e2e.poll(lambda: both_arrived(self.probe, 0x57), 10,
                           "the real key and click after the run")
        self.assertFalse([m for m in arrived if m.wparam == 0x51 and m.msg in e2e.KEY_MESSAGES],
                         "the key sent during the run arrived late")

    def test_input_lock_command_lets_real_input_through(self):
        # ":I11" unlocks now and keeps the lock off for the rest of the run.
        player = self.start_and_wait_for_typing(":I11" + SLOW_SCRIPT)
        e2e.give_x_focus(self.probe.title)
        send_real_input("q")
        e2e.poll(lambda: both_arrived(self.probe, 0x51), 10, "the real key and click while playing")
        self.assertTrue(player.running(), "the script ended before the input arrived")
        self.assertEqual(player.wait(), 0)

    def test_cursor_is_hidden_while_playing_and_restored_at_the_end(self):
        self.assertEqual(e2e.cursor(), ("shown",) + START_CURSOR)
        player = self.start_and_wait_for_typing()
        during = e2e.cursor()
        self.assertTrue(player.running(), "the script ended before the cursor was checked")
        self.assertEqual(during, ("hidden",) + PARKED)
        self.assertEqual(player.wait(), 0)
        self.assertEqual(e2e.cursor(), ("shown",) + START_CURSOR)


if __name__ == "__main__":
    unittest.main()
