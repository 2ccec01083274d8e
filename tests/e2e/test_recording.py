"""The recorder end to end: tools/record on the test desktop, the author's
real input typed with xdotool (Shift, Enter, a dialog opened by its Alt
menu and typed into, a lone Escape, a click into the text), two Escapes to
end; the script checks clean and, played on a fresh notepad, leaves exactly
the same text."""

import subprocess
import time
import unittest

import korvel_e2e as e2e

RECORD = e2e.ROOT / "tools" / "record"


def setUpModule():
    e2e.check_setup()


def notepad_text():
    return e2e.spy_out("text", e2e.NOTEPAD, "Edit")


def client_rect(title):
    # "LEFT TOP RIGHT BOTTOM" of the window and of its client area, screen pixels
    out = e2e.spy_out("rect", title).split()
    return [int(v) for v in out[6:10]]


class Recording(unittest.TestCase):
    way = None  # how the recorder watches the input (KORVEL_INPUT_WATCH); None: its default

    def env(self):
        env = e2e.wine_env()
        env.pop("KORVEL_INPUT_WATCH", None)
        if self.way:
            env["KORVEL_INPUT_WATCH"] = self.way
        return env

    def start(self, work, out):
        # Its output into a file: the program it starts inherits the handles
        # and keeps a pipe open for as long as it runs.
        log = open(work / "record.out", "wb")
        self.addCleanup(log.close)
        recorder = subprocess.Popen([str(RECORD), str(out), "notepad.exe"], env=self.env(),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: recorder.poll() is None and recorder.kill())
        e2e.wait_window(e2e.NOTEPAD, 30)
        e2e.poll(lambda: e2e.spy_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
        e2e.give_x_focus(e2e.NOTEPAD)
        time.sleep(1.0)  # the recorder's watch is set once the program is idle
        return recorder

    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_recorded_script_replays_the_same_text(self):
        work = e2e.scratch("recording")
        out = work / "demo.txt"
        recorder = self.start(work, out)
        e2e.xdotool("type", "--delay", "60", "Hello World: $5")
        e2e.xdotool("key", "Return")
        e2e.xdotool("type", "--delay", "60", "second line")
        # A dialog by its Alt menu: Search, Search...; typed into, then closed
        # with a lone Escape.
        e2e.xdotool("key", "alt+s")
        time.sleep(0.5)
        e2e.xdotool("key", "Return")  # its first item, Search..., opens "Find"
        e2e.wait_window("Find", 10)
        e2e.give_x_focus("Find")
        time.sleep(0.3)
        e2e.xdotool("type", "--delay", "60", "abc")
        time.sleep(0.3)
        e2e.xdotool("key", "Escape")
        e2e.wait_gone("Find", 10)
        e2e.poll(lambda: e2e.spy_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front again")
        e2e.give_x_focus(e2e.NOTEPAD)
        time.sleep(0.5)
        # A click far right of the first line puts the caret at its end.
        left, top, right, _ = client_rect(e2e.NOTEPAD)
        e2e.xdotool("mousemove", right - 40, top + 6)
        e2e.xdotool("click", "1")
        time.sleep(0.3)
        e2e.xdotool("type", "--delay", "60", "!")
        time.sleep(0.5)
        e2e.xdotool("key", "Escape")
        e2e.xdotool("key", "Escape")
        recorder.wait(60)
        output = (work / "record.out").read_text(errors="replace")
        self.assertEqual(recorder.returncode, 0, output)
        # The checker has nothing to say of it: only the recorder's own line.
        self.assertEqual([line for line in output.splitlines() if line.strip()], [f"recorded {out}"], output)
        recorded = notepad_text()
        self.assertEqual(recorded, "Hello World: $5!\r\nsecond line")
        script = out.read_text()
        self.assertIn(":WFind", script)
        self.assertIn(":BL1:BL0", script)

        e2e.close_window(e2e.NOTEPAD)
        player = e2e.Player(work, name="demo.txt")
        self.assertEqual(player.wait(60), 0, (work / "player.out").read_text(errors="replace") + script)
        self.assertEqual(notepad_text(), recorded, script)

    def test_caps_lock_is_followed(self):
        work = e2e.scratch(f"recording_caps_{self.way}")
        out = work / "caps.txt"
        recorder = self.start(work, out)
        # Keys, not "type": xdotool's typing makes up for Caps Lock.  Which
        # letters come out capital is Wine's matter (it brings its Caps Lock
        # in line with the X server's at the key after), so the test asks
        # for the same text in the script as in notepad, with capitals in it.
        for key in ["a", "Caps_Lock", "b", "c", "Caps_Lock", "d", "e"]:
            e2e.xdotool("key", key)
            time.sleep(0.06)
        time.sleep(0.5)
        e2e.xdotool("key", "Escape")
        e2e.xdotool("key", "Escape")
        recorder.wait(60)
        typed = notepad_text()
        self.assertEqual(typed.lower(), "abcde")
        self.assertNotEqual(typed, "abcde")
        # The script's text lines (Caps Lock itself is only a comment there).
        written = [line for line in out.read_text().splitlines() if line and not line.startswith(("//", ":"))]
        self.assertEqual("".join(written), typed, out.read_text())


class RecordingByHook(Recording):
    """The same through kvhook.dll's low-level hooks, the other way of watching."""
    way = "hook"


class BadWay(unittest.TestCase):
    def test_unknown_way_is_an_error(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        work = e2e.scratch("recording_bad_way")
        env = dict(e2e.wine_env(), KORVEL_INPUT_WATCH="hooks")
        with open(work / "record.out", "wb") as log:  # not a pipe: notepad would hold it open
            done = subprocess.run([str(RECORD), str(work / "x.txt"), "notepad.exe"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, timeout=60)
        output = (work / "record.out").read_text(errors="replace")
        self.assertNotEqual(done.returncode, 0, output)
        self.assertIn('KORVEL_INPUT_WATCH is either "hook" or "raw"', output)


if __name__ == "__main__":
    unittest.main()
