"""A player killed (SIGKILL) while it holds Shift or Control leaves nothing
held: its guard releases the keys it set in the key state of the program it
typed into and gives the cursor back, so that the viewer's real typing
arrives in notepad as typed and notepad's text is intact.  A player killed
with a panel open leaves the viewer's clip as it was before the run and a
window in front (the one that was before the run, or the topmost one left
when that has gone), so that real keys typed go somewhere.  After a normal
end the guard does nothing and goes."""

import os
import random
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.panels import clip, open_panel, wait_keys_reach_panel  # noqa: E402

NOTEPAD = e2e.NOTEPAD
FIND = f":<{NOTEPAD}\n"

# (what, script): each is killed while it plays, at a random moment for the
# prefixes, and while a key is held by ":K" for the others.
CASES = [
    ("Shift held by :KS1", FIND + ":KS1\n:=60000\na\n"),
    ("Control held by :KC1", FIND + ":KC1\n:=60000\na\n"),
] + [
    (f"{name} prefixes, killed at a random moment {i + 1}",
     FIND + ":LLoop\n" + (prefix + "]Q") * 80 + "\n:GLoop\n")
    for i in range(3) for name, prefix in (("Shift", "#"), ("Control", "%"))
]


def setUpModule():
    e2e.check_setup()


class KilledPlayer(unittest.TestCase):
    def setUp(self):
        e2e.close_window(NOTEPAD)
        self.notepad = subprocess.Popen(["wine", "notepad"], env=e2e.wine_env(),
                                            stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.close_notepad)
        try:
            e2e.wait_window(NOTEPAD, 15)
        except AssertionError as e:
            # What the desktop holds instead says why.
            code = self.notepad.poll()
            state = "runs" if code is None else f"ended with {code}"
            raise AssertionError(f"{e} (notepad's wine {state}; windows: {e2e.inspect('list')[1]!r})") from None
        e2e.poll(self.x_window, 10, "notepad's X window")
        self.expected = ""
        self.type_into_notepad("intact")

    def x_window(self):
        try:
            return e2e.xdotool("search", "--name", NOTEPAD)
        except AssertionError:
            return None

    def close_notepad(self):
        e2e.close_window(NOTEPAD)
        self.notepad.wait(10)

    def text(self):
        return e2e.inspect_out("text", NOTEPAD, "Edit").rstrip("\r\n")

    def type_into_notepad(self, text):
        """Types with the real keyboard; the text must arrive as typed."""
        self.expected += text
        e2e.give_x_focus(NOTEPAD)
        e2e.xdotool("type", "--delay", "30", text)
        e2e.poll(lambda: self.text() == self.expected, 10,
                 f"notepad to read {self.expected!r} (it reads {self.text()!r})")

    def test_keys_and_cursor_come_back_after_a_kill(self):
        rng = random.Random(os.environ.get("KORVEL_E2E_SEED", time.time()))
        for i, (what, script) in enumerate(CASES):
            with self.subTest(what):
                self.assertEqual(e2e.guards_running(), [])
                player = e2e.Player(e2e.scratch(f"killed_{i}"), script)
                try:
                    e2e.poll(lambda: e2e.cursor()[0] == "hidden", 15, "the run to hide the cursor")
                    time.sleep(rng.uniform(0.1, 0.8))
                    self.assertTrue(player.running())
                    e2e.poll(e2e.guards_running, 5, "the player's guard")
                    player.process.kill()  # SIGKILL: no clean-up of its own
                    player.process.wait(10)
                finally:
                    player.kill()
                    player.output.close()
                e2e.poll(lambda: not e2e.guards_running(), 10, "the guard to finish")
                self.assertEqual(e2e.cursor()[0], "shown")
                # Real typing arrives as typed: no capitals, no Control shortcuts.
                self.type_into_notepad("ab")

    def kill_with_panel_open(self, name, script):
        player = e2e.Player(e2e.scratch(name), script)
        try:
            open_panel()
            wait_keys_reach_panel()
            e2e.poll(e2e.guards_running, 5, "the player's guard")
            player.process.kill()
            player.process.wait(10)
        finally:
            player.kill()
            player.output.close()
        e2e.poll(lambda: not e2e.guards_running(), 10, "the guard to finish")

    def typed_keys_arrive(self, text):
        """Real keys typed with nothing done to the focus reach notepad."""
        self.expected += text
        e2e.xdotool("type", "--delay", "30", text)
        e2e.poll(lambda: self.text() == self.expected, 10,
                 f"notepad to read {self.expected!r} (it reads {self.text()!r})")

    def test_a_kill_with_a_panel_open_gives_back_the_front_and_the_clip(self):
        viewer_clip = (10, 20, 1000, 750)
        e2e.inspect("clip", *viewer_clip)
        self.addCleanup(e2e.inspect, "clip", "none")
        self.kill_with_panel_open("killed_panel", FIND + "ab:#M\nKilled with the panel open.\n#\ncd\n")
        self.expected += "ab"
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == NOTEPAD, 10, "notepad back in front")
        self.assertEqual(clip(), viewer_clip)
        self.assertEqual(e2e.cursor()[0], "shown")
        self.typed_keys_arrive("xyz")

    def test_with_the_window_in_front_before_the_run_gone_the_topmost_one_takes_it(self):
        work = e2e.scratch("killed_panel_probe")
        probe = e2e.Probe(work)  # in front before the run
        self.addCleanup(probe.close)
        script = FIND + ":#M\nKilled with the panel open.\n#\n"
        player = e2e.Player(work, script)
        try:
            open_panel()
            probe.kill()  # the window that was in front is gone
            wait_keys_reach_panel()
            e2e.poll(e2e.guards_running, 5, "the player's guard")
            player.process.kill()
            player.process.wait(10)
        finally:
            player.kill()
            player.output.close()
        e2e.poll(lambda: not e2e.guards_running(), 10, "the guard to finish")
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == NOTEPAD, 10, "notepad in front")
        self.typed_keys_arrive("xyz")

    def test_guard_does_nothing_after_a_normal_end(self):
        player = e2e.Player(e2e.scratch("killed_normal"), FIND + "xy\n")
        self.assertEqual(player.wait(20), 0)
        e2e.poll(lambda: not e2e.guards_running(), 10, "the guard to go")
        self.expected += "xy"
        self.type_into_notepad("cd")


if __name__ == "__main__":
    unittest.main()
