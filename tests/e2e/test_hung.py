"""A program that has stopped handling its messages costs the player a few
seconds at most: typing to it, finding and showing it with ":<" (every show
digit), closing it with ":)" and an error while it is in front all end
within their bound, with the cursor shown again, and the error message gets
the viewer's real Enter.  A panel opens in front of a program that hangs
(or is stopped with SIGSTOP) before it or while it is open: the viewer's
real Enter continues it, the text after it waits in that program's queue
and arrives once it runs again, the double Escape ends the run, and the run
ends within its bound with the cursor shown and free."""

import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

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


SCREEN = (0, 0, 1024, 768)
PANEL_SCRIPT = ":#\nThe program in front hangs.\n#\ncd\n"
PANEL_BOUND = 8  # seconds for the panel to open, and for the run to end after the viewer's keys

# (what, when the probe hangs, how, the viewer's keys at the panel, whether
# the text after the panel is played)
PANEL_CASES = [
    ("hung before the panel, Enter", "before", "pumps", ["Return"], True),
    ("hung before the panel, the way out", "before", "pumps", ["Escape", "Escape"], False),
    ("stopped before the panel, Enter", "before", "sigstop", ["Return"], True),
    ("hangs while the panel is open, Enter", "open", "pumps", ["Return"], True),
    ("stopped while the panel is open, Enter", "open", "sigstop", ["Return"], True),
    ("stopped while the panel is open, the way out", "open", "sigstop", ["Escape", "Escape"], False),
]
HANG_BEFORE_MS = 1500  # after the probe is up, once it is set up
HANG_OPEN_MS = 4000    # after the probe is up: the panel is open by then
HANG_FOR_MS = 14000    # longer than the player may take


def panel_in_front():
    """The panel's rectangle once it is in front with the focus on one of its
    controls (as the viewer sees it, ready for a key), else None."""
    rc, out = e2e.inspect("panel")
    if rc != 0 or out.split()[5] != "1" or out.split()[8] == "0":
        return None
    return tuple(int(v) for v in out.split()[1:5])


def clip():
    return tuple(int(v) for v in e2e.inspect_out("clip").split())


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


    def test_a_panel_in_front_of_a_hung_program(self):
        for i, (what, when, how, keys, typed) in enumerate(PANEL_CASES):
            with self.subTest(what):
                self.panel_case(f"hung_panel_{i}", when, how, keys, typed)

    def panel_case(self, name, when, how, keys, typed):
        work = e2e.scratch(name)
        e2e.close_window(HUNG)
        pumps = how == "pumps"
        after = HANG_BEFORE_MS if when == "before" else HANG_OPEN_MS
        probe = e2e.Probe(work, title=HUNG, hang_after_ms=after if pumps else None,
                          hang_ms=HANG_FOR_MS if pumps else None)
        self.addCleanup(probe.kill)

        def hang():
            if pumps:
                e2e.poll(probe.hung, 10, "the probe to hang")
            else:
                probe.stop()
        if when == "before":
            hang()
        player = e2e.Player(work, PANEL_SCRIPT)
        self.addCleanup(player.kill)
        rect = e2e.poll(panel_in_front, PANEL_BOUND, "the panel in front")
        if when == "open":
            self.assertFalse(probe.hung(), "the probe hung before the panel opened: the case proves nothing")
            hang()
        e2e.give_panel_x_focus(rect)
        started = time.monotonic()
        for key in keys:
            e2e.xdotool("key", key)
        self.assertEqual(player.wait(PANEL_BOUND), 0)
        self.assertLess(time.monotonic() - started, PANEL_BOUND)
        self.assertEqual(e2e.cursor()[0], "shown")
        self.assertEqual(clip(), SCREEN)
        if pumps:
            self.assertTrue(probe.hung(), "the probe stopped hanging: the case proves nothing")
            e2e.poll(probe.recovered, HANG_FOR_MS / 1000 + 10, "the probe to run again")
        else:
            probe.cont()
        # What waited in its queue arrives once it runs again; the way out
        # ends the run before the text.
        want = "cd" if typed else ""
        e2e.poll(lambda: "".join(chr(m.wparam) for m in probe.chars()) == want or None, 10,
                 f"the probe to get {want!r}", interval=0.2)
        if not typed:
            time.sleep(0.5)  # nothing late either
            self.assertEqual("".join(chr(m.wparam) for m in probe.chars()), "")


if __name__ == "__main__":
    unittest.main()
