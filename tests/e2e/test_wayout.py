"""The viewer's way out: Escape pressed twice within a second, with the real
keyboard, ends a run whose input is locked, as a panel's Stop does: the
cursor comes back where it was, the keys the script held are let go, the
input is on again and the launched programs are closed.  It works while
the script types, in an endless go-to loop, in an endless loop through a
variable that goes to a label and during a 65-second step.  A single Escape, or two more than
a second apart, is swallowed like any other real input."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

START_CURSOR = (700, 500)
BOUND = 5  # seconds from the second Escape to the player's end

SLOW = ":=40\n" + ("a" * 200 + "\n") * 3
# (what, script; every run is ended by the way out).  Each types an "x"
# first: once it has arrived, the input is locked.
CASES = [
    ("while typing, with Shift held", "x:KS1\n" + SLOW),
    ("in an endless go-to loop", "x\n:LLoop\n:GLoop\n"),
    ("in an endless loop through a variable", "x:$1:GLoop\n:LLoop\n$1\n"),
    ("during a 65-second step", "x:=65000\na\nb\n"),
]


def setUpModule():
    e2e.check_setup()


PANEL_BUTTONS = ("1", "2")  # the control ids of Continue and Stop


def panel_ready():
    """The open panel in front with the focus on its Continue or Stop, where
    it ends up once its text has passed the focus on."""
    rc, out = e2e.inspect("panel")
    fields = out.split()
    return rc == 0 and fields[5] == "1" and fields[8] in PANEL_BUTTONS


def real_keys(messages):
    return [m for m in messages if m.msg in e2e.KEY_MESSAGES and not m.synthesized]


class WayOut(unittest.TestCase):
    def setUp(self):
        self.work = e2e.scratch("wayout_" + self._testMethodName)
        self.probe = e2e.Probe(self.work)
        self.addCleanup(self.probe.close)
        e2e.move_cursor(*START_CURSOR)

    mark = 0

    def messages(self):
        return self.probe.messages()[self.mark:]

    def start(self, script, name="script.txt"):
        player = e2e.Player(self.work, script, name)
        self.addCleanup(player.kill)
        e2e.poll(lambda: [m for m in self.messages() if m.msg == e2e.WM_CHAR], 15, "the first typed character")
        return player

    def escape(self, times=1):
        e2e.give_x_focus(self.probe.title)
        e2e.xdotool("key", *["Escape"] * times)

    def assert_ended_and_restored(self, player):
        pressed = time.monotonic()
        self.assertEqual(player.wait(BOUND + 10), 0)
        self.assertLess(time.monotonic() - pressed, BOUND)
        self.assertEqual(e2e.cursor(), ("shown",) + START_CURSOR)
        self.assertEqual([e2e.name(m.triple()) for m in real_keys(self.messages())], [],
                         "real keys reached the window while the input was locked")
        # The input is on again and no key is left held: a real "q" arrives
        # as a plain key.  It comes after the Escapes, so once its release
        # is in, the Escapes' last release would be too: it is not, it
        # belongs to the way out.  (And the next case starts with the "q"
        # all arrived.)
        e2e.give_x_focus(self.probe.title)
        e2e.xdotool("key", "q")
        got = e2e.poll(lambda: [m for m in real_keys(self.messages()) if m.msg == e2e.WM_KEYDOWN],
                       10, "the real key after the run")
        self.assertEqual([(m.wparam, m.mods) for m in got], [(0x51, 0)])
        e2e.poll(lambda: any(m.msg == e2e.WM_KEYUP and m.wparam == 0x51 for m in real_keys(self.messages())),
                 10, "the release of the real key after the run")
        self.assertEqual([(m.msg, m.wparam) for m in real_keys(self.messages())],
                         [(e2e.WM_KEYDOWN, 0x51), (e2e.WM_KEYUP, 0x51)],
                         "the real keys after the run are the q's alone")

    def test_double_escape_ends_the_run(self):
        for i, (what, script) in enumerate(CASES):
            with self.subTest(what):
                self.mark = len(self.probe.messages())  # each case reads its own messages
                player = self.start(script, f"script{i}.txt")
                self.escape(2)
                self.assert_ended_and_restored(player)

    def test_single_escapes_are_swallowed(self):
        player = self.start(SLOW)
        self.escape()
        time.sleep(1.3)  # the next one is more than a second later
        self.escape()
        typed = len(self.probe.chars())
        e2e.poll(lambda: len(self.probe.chars()) >= typed + 10, 10, "ten more typed characters")
        self.assertTrue(player.running(), "a single Escape ended the run")
        self.assertEqual(real_keys(self.messages()), [])
        time.sleep(1.2)  # so that the last single one does not pair with the next
        self.escape(2)
        self.assert_ended_and_restored(player)

    def test_an_escape_released_while_unlocked_leaves_no_held_escape(self):
        # An Escape pressed while the input is locked and let go while the
        # script has unlocked it: the next press is a press, not a repeat
        # of that one, so two more end the run once it is locked again.
        player = self.start("x:=1500\n:I11\ny:I01\nz:=65000\na\n")
        e2e.give_x_focus(self.probe.title)
        e2e.xdotool("keydown", "Escape")
        e2e.poll(lambda: "y" in [chr(m.wparam) for m in self.probe.chars()], 15, "the unlocked input")
        e2e.give_x_focus(self.probe.title)
        e2e.xdotool("keyup", "Escape")
        e2e.poll(lambda: "z" in [chr(m.wparam) for m in self.probe.chars()], 15, "the input locked again")
        self.mark = len(self.probe.messages())
        self.escape(2)
        self.assert_ended_and_restored(player)

    def test_double_escape_while_a_panel_waits_behind_another_window(self):
        # With the panel in front a single Escape is its Stop; with another
        # window in front the panel's hook swallows every key, and only the
        # way out ends the run.
        player = self.start("x:#\nWaiting for the viewer.\n#\ncd\n")
        # The panel takes the foreground a moment after it opens and once
        # more as the focus goes from its text to its button: the probe is
        # brought in front after that (the panel in front with the focus on
        # a button, as the viewer sees it), or the panel would take it back.
        e2e.poll(panel_ready, 20, "the panel in front, ready for a key")
        # Brought in front again while the panel takes the foreground back
        # (slow to settle on a busy machine), as a viewer would click it again.
        def probe_in_front() -> bool:
            if e2e.inspect_out("fg").strip() == self.probe.title:
                return True
            e2e.inspect_out("activate", self.probe.title)
            return False
        e2e.poll(probe_in_front, 20, "the probe in front")
        self.escape(2)
        self.assertEqual(player.wait(BOUND + 10), 0)
        self.assertEqual([chr(m.wparam) for m in self.probe.chars()], ["x"])
        self.assertEqual(real_keys(self.messages()), [])
        self.assertEqual(e2e.cursor()[0], "shown")
        self.assertEqual(tuple(int(v) for v in e2e.inspect_out("clip").split()), (0, 0, 1024, 768))

    def test_double_escape_closes_the_launched_programs(self):
        # The launch would take the probe in front for its program.
        self.probe.close()
        e2e.close_window("Launched Probe")
        player = e2e.Player(self.work, ":(kvprobe.exe launched.log Launched Probe|0\n" + SLOW)
        self.addCleanup(player.kill)
        e2e.poll(lambda: [m for m in e2e.read_log(self.work / "launched.log") if m.msg == e2e.WM_CHAR],
                 15, "typing in the launched program")
        e2e.give_x_focus("Launched Probe")
        e2e.xdotool("key", "Escape", "Escape")
        self.assertEqual(player.wait(BOUND + 10), 0)
        e2e.wait_gone("Launched Probe")
        self.assertIn("destroy", e2e.log_comments(self.work / "launched.log"))
        self.assertEqual(e2e.cursor(), ("shown",) + START_CURSOR)


if __name__ == "__main__":
    unittest.main()
