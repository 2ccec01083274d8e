"""Launches that work with real programs, and the wait for a window.

":(" takes a quoted path with blanks, accepts the window of a console
program (its console host's), of a launcher's program (write.exe starts
wordpad) and still refuses an unrelated program's window; ":W" holds the
typing until the window with its title is in front, and ends the run with
its own message when it never comes."""

import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402


def setUpModule():
    e2e.check_setup()


def wine_path(path):
    """The path as Wine's programs see it (the Linux root is drive Z:)."""
    return "Z:" + str(path).replace("/", "\\")


class Launches(unittest.TestCase):
    def test_quoted_path_with_blanks(self):
        work = e2e.scratch("demo_quoted")
        folder = work / "My Programs"
        folder.mkdir()
        shutil.copy(e2e.PROBE, folder / "kvprobe.exe")
        self.addCleanup(e2e.close_window, "Quoted")
        log = work / "quoted.log"
        script = f':("{wine_path(folder / "kvprobe.exe")}" {wine_path(log)} Quoted|0\nab\n'
        self.assertEqual(e2e.play(work, script), 0, (work / "player.out").read_text(errors="replace"))
        chars = [m.wparam for m in e2e.read_log(log) if m.msg == e2e.WM_CHAR]
        self.assertEqual(chars, [ord("a"), ord("b")])

    def test_console_program(self):
        work = e2e.scratch("demo_cmd")
        before = set(e2e.inspect_out("list").splitlines())
        self.addCleanup(self.close_new_windows, before)
        # The console's window belongs to its host, started by cmd.exe.
        self.assertEqual(e2e.play(work, ":(cmd.exe|0\n:)\n"), 0,
                         (work / "player.out").read_text(errors="replace"))

    def test_launcher_starts_another_program(self):
        work = e2e.scratch("demo_write")
        before = set(e2e.inspect_out("list").splitlines())
        self.addCleanup(self.close_new_windows, before)
        # write.exe starts wordpad.exe and ends; wordpad's window is the launch's.
        self.assertEqual(e2e.play(work, ":(write.exe|0\n", timeout=60), 0,
                         (work / "player.out").read_text(errors="replace"))
        new = set(e2e.inspect_out("list").splitlines()) - before
        self.assertTrue(any("wordpad" in line.lower() for line in new), new)

    def test_unrelated_window_is_refused(self):
        work = e2e.scratch("demo_unrelated")
        # The launched program shows no window (rundll32 without arguments
        # ends at once); another program comes to the front meanwhile, whose
        # window belongs neither to the launched program nor to a child of it.
        shutil.copy(e2e.PROBE, work / "stranger.exe")
        stranger = subprocess.Popen(["wine", str(work / "stranger.exe"), "stranger.log", "Stranger"], cwd=work,
                                    env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stranger.wait, 10)
        self.addCleanup(e2e.close_window, "Stranger")
        e2e.wait_window("Stranger", 15)
        player = e2e.Player(work, ":=300\n:T\n:(rundll32.exe\nab\n")
        self.addCleanup(player.kill)

        def brought():
            if e2e.window_exists(e2e.ERROR_CAPTION):
                return True
            e2e.inspect("activate", "Stranger")
            return False
        e2e.poll(brought, 15, "the player's message box")
        # The last activation may have come just after the box: it goes in front again.
        e2e.inspect("activate", e2e.ERROR_CAPTION)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.ERROR_CAPTION, 10, "the message box in front")
        e2e.give_x_focus(e2e.ERROR_CAPTION, 10)  # Wine's front moved; the X focus may not have
        e2e.answer_error_box(re.compile(r"Command line is <rundll32\.exe> but application found is "
                                        r"<.*stranger\.exe>"))
        self.assertEqual(player.wait(30), 1)
        self.assertEqual([m for m in e2e.read_log(work / "stranger.log") if m.msg == e2e.WM_CHAR], [])

    def close_new_windows(self, before):
        for line in set(e2e.inspect_out("list").splitlines()) - before:
            # "HANDLE VISIBLE CLASS|TITLE"
            title = line.split("|", 1)[1].strip() if "|" in line else ""
            if title and " 1 " in line and "Korvel" not in title:
                e2e.close_window(title)


class WaitForWindow(unittest.TestCase):
    def test_text_goes_to_the_second_window_once_it_is_in_front(self):
        work = e2e.scratch("demo_wait")
        self.addCleanup(e2e.close_window, "First")
        self.addCleanup(e2e.close_window, "Second")
        player = e2e.Player(work, ":(kvprobe.exe first.log First|0\n:WSecond|30\nab\n")
        self.addCleanup(player.kill)
        e2e.wait_window("First", 15)
        # The program opens its second window late: until then the script waits.
        time.sleep(1.5)
        self.assertTrue(player.running())
        second = subprocess.Popen(["wine", str(e2e.PROBE), "second.log", "Second"], cwd=work, env=e2e.wine_env(),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(second.wait, 10)
        self.addCleanup(e2e.close_window, "Second")
        self.assertEqual(player.wait(30), 0, (work / "player.out").read_text(errors="replace"))
        chars = lambda log: [m.wparam for m in e2e.read_log(work / log) if m.msg == e2e.WM_CHAR]
        self.assertEqual(chars("second.log"), [ord("a"), ord("b")])
        self.assertEqual(chars("first.log"), [])

    def test_a_window_that_never_comes_ends_the_run_with_its_title(self):
        work = e2e.scratch("demo_wait_never")
        player = e2e.Player(work, ":WNo Such Dialog|1\nab\n")
        self.addCleanup(player.kill)
        e2e.answer_error_box("The window <No Such Dialog> did not come to the front within 1 seconds")
        self.assertEqual(player.wait(30), 1)


if __name__ == "__main__":
    unittest.main()
