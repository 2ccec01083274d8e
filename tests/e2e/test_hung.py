"""A program that has stopped handling its messages costs the player a few
seconds at most: typing to it, finding and showing it with ":<" (every show
digit), closing it with ":)" and an error while it is in front all end
within their bound, with the cursor shown again, and the error message gets
the viewer's real Enter."""

import re
import time
import unittest

import korvel_e2e as e2e

HUNG = "Hung Probe"
BOUND = 12  # seconds; the probe hangs for two minutes
NOT_RESPONDING = re.compile(r"Can't show Hung Probe: its program .*kvprobe\.exe is not responding",
                            re.IGNORECASE)

# (what, script, the error box's text or None)
CASES = [
    ("typing", "abc]!#d%]>\n", None),
    (":< shows normally", ":<Hung Probe\n", NOT_RESPONDING),
    (":<|0", ":<Hung Probe|0\n", NOT_RESPONDING),
    (":<|1 maximises", ":<Hung Probe|1\n", NOT_RESPONDING),
    (":<|2 minimises", ":<Hung Probe|2\n", NOT_RESPONDING),
    (":<|3 hides", ":<Hung Probe|3\n", NOT_RESPONDING),
    (":<|4 closes (posted, no wait)", ":<Hung Probe|4\n", None),
    ("an error while it is in front", "a\n:GNoSuchLabel\n", "Can't find label: <:LNoSuchLabel>"),
]


def setUpModule():
    e2e.check_setup()


class HungPrograms(unittest.TestCase):
    def test_a_hung_window_costs_a_bounded_time(self):
        work = e2e.scratch("hung")
        probe = e2e.Probe(work, title=HUNG, hang_after_ms=300)
        self.addCleanup(probe.kill)
        e2e.poll(probe.hung, 10, "the probe to hang")
        for i, (what, script, message) in enumerate(CASES):
            with self.subTest(what):
                started = time.monotonic()
                player = e2e.Player(e2e.scratch(f"hung_{i}"), script)
                try:
                    if message:
                        e2e.answer_error_box(message, timeout=BOUND)
                    self.assertEqual(player.wait(BOUND), 1 if message else 0)
                finally:
                    player.kill()
                self.assertLess(time.monotonic() - started, BOUND)
                self.assertEqual(e2e.cursor()[0], "shown")
                self.assertTrue(probe.hung(), "the probe stopped hanging: the case proves nothing")

    def test_close_a_launched_program_that_hangs(self):
        work = e2e.scratch("hung_close")
        e2e.close_window(HUNG)
        script = (":(kvprobe.exe --hang 200 launched.log Hung Probe|0\n"
                  ":=1500\nx\n:=1\n:)\ny\n")
        started = time.monotonic()
        player = e2e.Player(work, script)
        try:
            self.assertEqual(player.wait(BOUND + 5), 0)
        finally:
            player.kill()
            self.addCleanup(e2e.close_window, HUNG)
        self.assertLess(time.monotonic() - started, BOUND + 5)
        self.assertIn("hang", e2e.log_comments(work / "launched.log"))
        self.assertEqual(e2e.cursor()[0], "shown")


if __name__ == "__main__":
    unittest.main()
