"""The recorder end to end: tools/record on the test desktop, the author's
real input typed with xdotool (Shift, Enter, a dialog opened by its Alt
menu and typed into, a lone Escape, a click into the text, characters the
keymap lacks), two Escapes to end; the script checks clean and, played on a
fresh notepad, leaves exactly the same text.  Nothing the author made is
lost: a recorder killed keeps what was typed beside OUT, and a failed start
or a full disk leaves OUT as it was."""

import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import desktop, e2e  # noqa: E402
from korvel_tools.procs import Procs  # noqa: E402

RECORD = e2e.ROOT / "tools" / "record"


def setUpModule():
    e2e.check_setup()


def notepad_text():
    return e2e.inspect_out("text", e2e.NOTEPAD, "Edit")


def client_rect(title):
    # "LEFT TOP RIGHT BOTTOM" of the window and of its client area, screen pixels
    out = e2e.inspect_out("rect", title).split()
    return [int(v) for v in out[6:10]]


class Recording(unittest.TestCase):
    way: str | None = None  # how the recorder watches the input (KORVEL_INPUT_WATCH); None: its default

    def env(self):
        env = e2e.wine_env()
        env.pop("KORVEL_INPUT_WATCH", None)
        if self.way:
            env["KORVEL_INPUT_WATCH"] = self.way
        return env

    def start(self, work, out):
        # Its output into a file: the program it starts inherits the handles
        # and keeps a pipe open for as long as it runs.  A session of its own,
        # so that it can be killed with what it started.
        log = open(work / "record.out", "wb")
        self.addCleanup(log.close)
        recorder = subprocess.Popen([str(RECORD), str(out), "notepad.exe"], env=self.env(),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self.addCleanup(lambda: recorder.poll() is None and recorder.kill())
        e2e.wait_window(e2e.NOTEPAD, 30)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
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
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front again")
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
        # The checker has nothing to say of it: only the recorder's own lines.
        self.assertEqual([line for line in output.splitlines() if line.strip()],
                         [f"korvel /record: recording into {out.name}.partial, which becomes {out.name} when Escape "
                          "is pressed twice",
                          f"tools/record: notepad.exe stays open on display {self.env()['DISPLAY']}; close it as usual",
                          f"recorded {out}"], output)
        self.assertFalse((work / f"{out.name}.partial").exists())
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

    def test_characters_the_keymap_lacks(self):
        # xdotool types them by mapping a spare key to each in turn: the
        # recording holds the characters notepad received, and plays them
        # back exactly.  The first such character can reach Wine before its
        # new keymap (see the Unicode form's test): a throwaway one first,
        # rubbed out.
        work = e2e.scratch(f"recording_remapped_{self.way}")
        out = work / "remapped.txt"
        recorder = self.start(work, out)
        e2e.xdotool("type", "--delay", "80", "ж")
        e2e.xdotool("key", "BackSpace")
        typed = "Grüße Ωμέγα ß 😀"
        e2e.xdotool("type", "--delay", "80", typed)
        e2e.poll(lambda: notepad_text() == typed, 10, "the typed text in notepad")
        time.sleep(0.5)
        e2e.xdotool("key", "Escape")
        e2e.xdotool("key", "Escape")
        self.assertEqual(recorder.wait(60), 0, (work / "record.out").read_text(errors="replace"))
        script = out.read_text(encoding="utf-8")
        self.assertIn(typed, script)
        self.assertNotIn("is not written", script.split(typed)[0].split("]\\")[-1] + script.split(typed)[1])
        e2e.close_window(e2e.NOTEPAD)
        player = e2e.Player(work, name=out.name)
        self.assertEqual(player.wait(60), 0, (work / "player.out").read_text(errors="replace") + script)
        self.assertEqual(notepad_text(), typed, script)


class RecordingByHook(Recording):
    """The same through kvhook.dll's low-level hooks, the other way of watching."""
    way = "hook"


class MouseAsAPerson(unittest.TestCase):
    """The author's mouse as a person uses it, recorded once (by raw input)
    and played back on a fresh notepad: a double click on a word, a click on
    the menu bar (the Search menu, its item chosen by keys), Shift+Escape
    twice (which ends nothing) and a click on a radio button inside the
    Find dialog's group box."""

    @classmethod
    def setUpClass(cls):
        cls.failure = None
        e2e.close_window(e2e.NOTEPAD)
        try:
            cls.record_and_replay()
        except AssertionError as e:
            cls.failure = str(e)
        finally:
            e2e.close_window("Find")
            e2e.close_window(e2e.NOTEPAD)

    @classmethod
    def record_and_replay(cls):
        work = e2e.scratch("recording_mouse")
        out = work / "mouse.txt"
        recording = Recording()
        cleanups = []
        recording.addCleanup = lambda f, *a: cleanups.append((f, a))
        try:
            recorder = Recording.start(recording, work, out)
            cls.during = {}
            e2e.xdotool("type", "--delay", "60", "hello world again")
            time.sleep(0.5)
            left, top, _, _ = client_rect(e2e.NOTEPAD)
            x, y = (int(v) for v in e2e.inspect_out("charpos", e2e.NOTEPAD, "Edit", "8").split()[:2])
            e2e.xdotool("mousemove", left + x + 2, top + y + 5)
            time.sleep(0.3)
            e2e.xdotool("click", "--repeat", "2", "--delay", "80", "1")
            time.sleep(0.5)
            cls.during["selection"] = e2e.inspect_out("sel", e2e.NOTEPAD, "Edit").split()
            e2e.xdotool("type", "--delay", "60", "there ")
            time.sleep(0.3)
            e2e.xdotool("key", "shift+Escape")
            e2e.xdotool("key", "shift+Escape")
            time.sleep(0.5)
            cls.during["running after Shift+Escape twice"] = recorder.poll() is None
            # The menu bar's third item, Search (from x 68 to 103 of the
            # window with Wine's default font), between the title and the
            # client area; its last item, Go To..., by Up.
            window_left = int(e2e.inspect_out("rect", e2e.NOTEPAD).split()[1])
            at = (window_left + 85, top - 9)
            cls.during["hit code"] = e2e.inspect_out("hittest", *at).split()[-1]
            e2e.xdotool("mousemove", *at)
            time.sleep(0.3)
            e2e.xdotool("click", "1")
            e2e.poll(lambda: e2e.inspect_out("menumode", e2e.NOTEPAD).strip() == "1", 10, "the Search menu open")
            time.sleep(0.5)
            e2e.xdotool("key", "Up")
            time.sleep(0.3)
            e2e.xdotool("key", "Return")
            e2e.wait_window("Go To Line", 10)
            e2e.give_x_focus("Go To Line")
            time.sleep(0.5)
            e2e.xdotool("key", "Escape")
            e2e.wait_gone("Go To Line", 10)
            e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front again")
            e2e.give_x_focus(e2e.NOTEPAD)
            time.sleep(1.5)
            # The X focus again just before the key: the closed dialog's X
            # window can take it back meanwhile, and the key is then lost.
            e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front before Ctrl+F")
            e2e.give_x_focus(e2e.NOTEPAD)
            e2e.xdotool("key", "ctrl+f")
            try:
                e2e.wait_window("Find", 10)
            except AssertionError as e:
                raise AssertionError(f"{e} after the author's Ctrl+F (in front: {e2e.inspect_out('fg').strip()!r}, "
                                     f"X focus: {e2e.x_focused_title()!r})") from None
            e2e.give_x_focus("Find")
            time.sleep(0.5)
            l, t, r, b, checked = (int(v) for v in e2e.inspect_out("control", "Find", "1056").split())
            cls.during["Up checked before"] = checked
            e2e.xdotool("mousemove", l + 8, (t + b) // 2)
            time.sleep(0.3)
            e2e.xdotool("click", "1")
            time.sleep(0.5)
            cls.during["Up checked after"] = int(e2e.inspect_out("control", "Find", "1056").split()[4])
            # A person's two Escapes, 0.4 s apart: the first closes the Find
            # dialog and notepad comes to the front before the second.
            e2e.xdotool("key", "--delay", "400", "Escape", "Escape")
            cls.status = recorder.wait(60)
            cls.output = (work / "record.out").read_text(errors="replace")
            cls.script = out.read_text(encoding="utf-8")
            cls.recorded = notepad_text()
        finally:
            for f, a in reversed(cleanups):
                f(*a)
        e2e.close_window("Find")
        e2e.close_window(e2e.NOTEPAD)
        player = e2e.Player(work, name=out.name)
        cls.replay_status = player.wait(60)
        cls.replay_output = (work / "player.out").read_text(errors="replace")
        cls.replayed = notepad_text()
        try:
            e2e.wait_window("Find", 10)
        except AssertionError as e:
            raise AssertionError(f"{e} in the replay (exit {cls.replay_status}):\n{cls.replay_output}\n"
                                 f"{cls.script}") from None
        cls.replayed_up = int(e2e.inspect_out("control", "Find", "1056").split()[4])

    def setUp(self):
        if self.failure:
            self.fail(self.failure)

    def test_recording_holds_what_the_author_did(self):
        self.assertEqual(self.status, 0, self.output)
        self.assertEqual(self.during, {"selection": ["6", "12"], "running after Shift+Escape twice": True,
                                       "hit code": "5", "Up checked before": 0, "Up checked after": 1})
        self.assertEqual(self.recorded, "hello there again")
        lines = self.script.splitlines()
        # The double click as a person's, at the word, with no move between.
        self.assertIn(":BL1:BL0:BL2:BL0", lines, self.script)
        self.assertIn("there #]Z#]Z", lines, self.script)  # Shift+Escape twice, written
        # The menu bar's item and the Find dialog's radio button by their
        # names, each click written as a move onto the control by name.
        self.assertIn(":>Search", lines, self.script)
        menu = lines.index(":>Search")
        self.assertEqual(lines[menu + 1: menu + 4], [":BL1:BL0", "]^]!", "// window \"Go To Line\""], self.script)
        self.assertEqual(lines[-3:], [":WFind", ":>Up", ":BL1:BL0"], self.script)
        self.assertNotIn("// a pause", self.script.split("hello")[0])  # none for the launch

    def test_replay_takes_the_menu_bar_click_and_the_keys(self):
        # The click on the menu bar opened the Search menu, whose last item
        # opened Go To Line, which the replay waited for: the run ends well.
        self.assertEqual(self.replay_status, 0, self.replay_output + self.script)
        self.assertTrue(self.replayed.startswith("hello there"), self.replayed)

    # The replay does what the author did: the double click selects the
    # whole word and the click into the group box checks "Up".
    def test_replay_gives_the_same_result(self):
        self.assertEqual((self.replayed, self.replayed_up), (self.recorded, 1), self.script)


class NothingLost(unittest.TestCase):
    """OUT is replaced only by a recording that ended well."""

    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def record(self, work, out, program):
        with open(work / "record.out", "wb") as log:  # not a pipe: notepad would hold it open
            done = subprocess.run([str(RECORD), str(out), program], env=e2e.wine_env(),
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, timeout=60)
        return done.returncode, (work / "record.out").read_text(errors="replace")

    def test_killed_recorder_keeps_what_was_typed(self):
        work = e2e.scratch("recording_killed")
        out = work / "demo.txt"
        out.write_text("the older script\n")
        recording = Recording()
        recording.addCleanup = self.addCleanup
        recorder = Recording.start(recording, work, out)
        e2e.xdotool("type", "--delay", "60", "kept as typed")
        e2e.xdotool("key", "Return")
        partial = work / "demo.txt.partial"
        # Written as it goes: there before the recorder ends.
        e2e.poll(lambda: partial.is_file() and "kept as typed]!" in partial.read_text(), 10,
                 "the typed text in the partial recording")
        os.killpg(recorder.pid, signal.SIGKILL)
        recorder.wait(30)
        self.assertEqual(out.read_text(), "the older script\n")
        self.assertIn(":(notepad.exe\n", partial.read_text())
        self.assertIn(f"recording into {partial.name}", (work / "record.out").read_text(errors="replace"))
        # The next recording leaves that one alone.
        e2e.close_window(e2e.NOTEPAD)
        status, output = self.record(work, out, "nosuchprogram.exe")
        self.assertIn("kept as typed]!", partial.read_text(), output)

    def test_failed_start_leaves_out_as_it_was(self):
        for before in ("the older script\n", None):
            with self.subTest(out_existed=before is not None):
                work = e2e.scratch("recording_no_program")
                out = work / "demo.txt"
                if before is not None:
                    out.write_text(before)
                status, output = self.record(work, out, "nosuchprogram.exe")
                self.assertNotEqual(status, 0, output)
                self.assertIn("can't launch nosuchprogram.exe; demo.txt is left as it was", output)
                self.assertNotIn("recorded", output)
                self.assertEqual(out.read_text() if out.exists() else None, before)
                self.assertEqual(sorted(p.name for p in work.iterdir()), sorted(["record.out"] + (["demo.txt"] if before else [])))

    def test_full_disk_is_an_error(self):
        work = e2e.scratch("recording_full_disk")
        disk = work / "disk"
        disk.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", str(disk)], capture_output=True)
        self.assertEqual(mounted.returncode, 0, f"cannot mount a tmpfs (the tests run as root): {mounted.stderr!r}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(disk)], capture_output=True, timeout=30)
        out = disk / "demo.txt"
        out.write_text("the older script\n")
        filled = subprocess.run(["dd", "if=/dev/zero", f"of={disk / 'filler'}", "bs=4k"], capture_output=True)
        self.assertIn(b"No space left", filled.stderr)
        status, output = self.record(work, out, "notepad.exe")
        self.assertNotEqual(status, 0, output)
        self.assertIn("No space left on device", output)
        self.assertIn("demo.txt is left as it was", output)
        self.assertNotIn("recorded", output)
        self.assertEqual(out.read_text(), "the older script\n")
        self.assertFalse(e2e.window_exists(e2e.NOTEPAD))


class PrivateDesktop(unittest.TestCase):
    """With DISPLAY unset, tools/record starts a desktop of its own and
    stops it at the end, with the program recorded."""

    def test_the_desktop_stops_with_the_recording(self):
        work = e2e.scratch("recording_private")
        out = work / "private.txt"
        where = e2e.ROOT / "build" / "wine-record"
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
        log = open(work / "record.out", "wb")
        self.addCleanup(log.close)
        recorder = subprocess.Popen([str(RECORD), str(out), "notepad.exe"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(lambda: recorder.poll() is None and os.killpg(recorder.pid, signal.SIGKILL))
        self.addCleanup(subprocess.run, [str(e2e.ROOT / "tools" / "wine-desktop"), "stop", str(where)],
                        capture_output=True, timeout=60)
        e2e.poll(lambda: "recording into" in (work / "record.out").read_text(errors="replace"), 90,
                 "the recorder started on its desktop")
        there = dict(env, **desktop.read_env_file(where / "env"))
        xvfb = desktop.Desktop(where).xvfb_pid()
        self.assertIsNotNone(xvfb, "no Xvfb of the recorder's desktop")
        inspect_there = lambda *a: subprocess.run(["wine", str(e2e.WINDOWS_DIR / "kvinspect.exe"), *a], env=there,
                                        capture_output=True, text=True, timeout=30).stdout
        e2e.poll(lambda: inspect_there("fg").strip() == e2e.NOTEPAD, 30, "notepad in front on the private desktop")
        time.sleep(1.0)
        xdotool = lambda *a: subprocess.run(["xdotool", *a], env=there, check=True, timeout=15)
        window = subprocess.run(["xdotool", "search", "--name", e2e.NOTEPAD], env=there, capture_output=True,
                                text=True, timeout=15).stdout.split()[0]
        xdotool("windowfocus", window)
        time.sleep(0.3)
        xdotool("type", "--delay", "60", "private")
        time.sleep(0.5)
        xdotool("key", "Escape")
        xdotool("key", "Escape")
        self.assertEqual(recorder.wait(60), 0, (work / "record.out").read_text(errors="replace"))
        output = (work / "record.out").read_text(errors="replace")
        self.assertIn("private", out.read_text())
        self.assertIn(f"the desktop on display {there['DISPLAY']} is stopped", output)
        # Nothing of it is left: no server, no Xvfb of its own.
        self.assertEqual(subprocess.run([str(e2e.ROOT / "tools" / "wine-desktop"), "env", str(where)],
                                        capture_output=True).returncode, 1, output)
        # The Xvfb itself, not its display: another test's desktop started
        # meanwhile may have taken the display's number as it became free.
        procs = Procs()
        self.assertFalse(procs.alive(xvfb) and "Xvfb" in procs.cmdline_text(xvfb),
                         f"the desktop's Xvfb (pid {xvfb}) still runs")


class BadWay(unittest.TestCase):
    def test_help_and_usage(self):
        for args, status, stream in ((["--help"], 0, "stdout"), (["-h"], 0, "stdout"), ([], 2, "stderr"),
                                     (["out.txt"], 2, "stderr")):
            with self.subTest(args=args):
                done = subprocess.run([str(RECORD), *args], capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("usage: tools/record [--design WxH] OUT.txt PROGRAM", getattr(done, stream))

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
