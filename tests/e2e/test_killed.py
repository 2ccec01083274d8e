"""A player killed (SIGKILL) while it holds Shift or Control leaves nothing
held: its guard releases the keys it set in the key state of the program it
typed into and gives the cursor back, so that the viewer's real typing
arrives in notepad as typed and notepad's text is intact.  After a normal
end the guard does nothing and goes."""

import os
import random
import time
import unittest
from pathlib import Path

import korvel_e2e as e2e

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


def guards_running():
    """Processes of kvguard.exe on this test's Wine prefix that have not
    ended (zombies are reaped slowly)."""
    prefix = ("WINEPREFIX=" + e2e.wine_env()["WINEPREFIX"]).encode()
    found = []
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if b"kvguard.exe" not in (proc / "cmdline").read_bytes():
                continue
            if prefix not in (proc / "environ").read_bytes().split(b"\0"):
                continue
            state = [l for l in (proc / "status").read_text().splitlines() if l.startswith("State:")]
        except OSError:
            continue
        if state and "Z" not in state[0].split()[1]:
            found.append(int(proc.name))
    return found


def setUpModule():
    e2e.check_setup()


class KilledPlayer(unittest.TestCase):
    def setUp(self):
        e2e.close_window(NOTEPAD)
        self.notepad = e2e.subprocess.Popen(["wine", "notepad"], env=e2e.wine_env(),
                                            stdin=e2e.subprocess.DEVNULL,
                                            stdout=e2e.subprocess.DEVNULL, stderr=e2e.subprocess.DEVNULL)
        self.addCleanup(self.close_notepad)
        e2e.wait_window(NOTEPAD, 15)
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
        return e2e.spy_out("text", NOTEPAD, "Edit").rstrip("\r\n")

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
                self.assertEqual(guards_running(), [])
                player = e2e.Player(e2e.scratch(f"killed_{i}"), script)
                try:
                    e2e.poll(lambda: e2e.cursor()[0] == "hidden", 15, "the run to hide the cursor")
                    time.sleep(rng.uniform(0.1, 0.8))
                    self.assertTrue(player.running())
                    e2e.poll(guards_running, 5, "the player's guard")
                    player.process.kill()  # SIGKILL: no clean-up of its own
                    player.process.wait(10)
                finally:
                    player.kill()
                    player.output.close()
                e2e.poll(lambda: not guards_running(), 10, "the guard to finish")
                self.assertEqual(e2e.cursor()[0], "shown")
                # Real typing arrives as typed: no capitals, no Control shortcuts.
                self.type_into_notepad("ab")

    def test_guard_does_nothing_after_a_normal_end(self):
        player = e2e.Player(e2e.scratch("killed_normal"), FIND + "xy\n")
        self.assertEqual(player.wait(20), 0)
        e2e.poll(lambda: not guards_running(), 10, "the guard to go")
        self.expected += "xy"
        self.type_into_notepad("cd")


if __name__ == "__main__":
    unittest.main()
