"""Tutorials without a viewer and tutorials as tests, through tools/play as
a user runs it: a viewer's plan carried out with real clicks and keys
(headless and on a given display), a headless run without a plan that ends
at its first panel, --snapshot and --expect, --all-paths on a script with
loops."""

import os
import subprocess
import time
import unittest

import korvel_e2e as e2e
from test_play import run_play, shot_path, start_play

TUTORIAL = e2e.ROOT / "examples" / "tutorial.txt"
PLAN = ("--choose", "2,1,3", "--fill", "1=Ann Lee", "--read", "0.3")
NOTEPAD_TEXT = ("Hello, Ann Lee!\r\nAn Enter is written ]!, a Tab ]~, an arrow ]<.\r\n"
                "Every character of the script is typed, one per step.\r\nGoodbye, Ann Lee.\r\n")
SNAPSHOT = ("window Untitled - Notepad\nedit 1\n"
            "  | Hello, Ann Lee!\n  | An Enter is written ]!, a Tab ]~, an arrow ]<.\n"
            "  | Every character of the script is typed, one per step.\n  | Goodbye, Ann Lee.\n")


class Headless(unittest.TestCase):
    def test_a_planned_run_leaves_the_text_and_its_snapshot_is_expected_next_time(self):
        work = e2e.scratch("tutorials_snapshot")
        snap = work / "tutorial.snap"
        rc, out, err = run_play(*PLAN, "--snapshot", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        self.assertTrue(shot_path(out).is_file())
        self.assertEqual(snap.read_text(), SNAPSHOT)

        rc, out, err = run_play(*PLAN, "--expect", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        self.assertIn(f"the snapshot matches {snap}", err)

        # Another name typed into the form, and only the first menu item's way out.
        rc, out, err = run_play("--choose", "3", "--fill", "1=Bo", "--read", "0.3", "--expect", snap,
                                TUTORIAL)
        self.assertEqual(rc, 1, err)
        self.assertIn(f"--- {snap}\n+++ this run\n", out)
        for line in ("-  | Hello, Ann Lee!", "+  | Hello, Bo!", "-  | Every character of the script is typed, "
                     "one per step.", "+  | Goodbye, Bo."):
            self.assertIn(line + "\n", out)
        self.assertIn("the snapshot differs", err)

    def test_without_a_plan_the_first_panel_ends_the_run_with_its_line(self):
        started = time.monotonic()
        rc, out, err = run_play(TUTORIAL)
        self.assertEqual(rc, 4, err)
        self.assertLess(time.monotonic() - started, 90, "it waited for nobody")
        self.assertIn("play: tutorial.txt:9: a text panel waits for a viewer, and nobody is there", err)
        self.assertIn("--read SECONDS or --stop-at-panel N", err)
        shot = shot_path(out)
        # The panel's cyan text area is in the screenshot: taken before the player was ended.
        cyan = subprocess.run(["convert", str(shot), "-crop", "300x200+724+0", "-fill", "black", "-fuzz", "10%",
                               "+opaque", "#00FFFF", "-fill", "white", "-opaque", "#00FFFF", "-format",
                               "%[fx:mean*w*h]", "info:"], capture_output=True, check=True).stdout.decode()
        self.assertGreater(float(cyan), 1000, f"no panel in {shot}")

        # A form's message names the option that fills it.
        work = e2e.scratch("tutorials_form")
        (work / "form.txt").write_text(":(notepad.exe\n:%S\nYour name?\n1Name\n%\n$1\n")
        rc, out, err = run_play(work / "form.txt")
        self.assertEqual(rc, 4, err)
        self.assertIn("form.txt:2: a form panel waits for a viewer", err)
        self.assertIn("--fill N=TEXT", err)

    def test_stop_at_panel_ends_the_run_there(self):
        snap = e2e.scratch("tutorials_stop") / "stopped.snap"
        rc, out, err = run_play("--stop-at-panel", "2", "--read", "0.2", "--snapshot", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        # Stopped at the form, before its greeting was typed.
        self.assertEqual(snap.read_text(), "window Untitled - Notepad\nedit 1\n")

    def test_all_paths_plays_every_plan_of_a_looping_menu(self):
        work = e2e.scratch("tutorials_paths")
        script = work / "loop.txt"
        script.write_text(":(notepad.exe\n:LMenu\n:*MRU\nWhere?\n1A|Again\n2B|Other\n3End|Done\n*\n"
                          ":LA\na\n:GMenu\n:LB\nb\n:GMenu\n:LEnd\nend\n")
        paths = subprocess.run([str(e2e.ROOT / "tools" / "dry-run"), "--paths", str(script)],
                               capture_output=True, timeout=300)
        self.assertEqual(paths.returncode, 0, paths.stderr)
        plans = paths.stdout.decode().split()
        self.assertEqual(len(plans), 1)
        self.assertEqual(sorted(plans[0].split(",")), ["1", "2", "3"])

        rc, out, err = run_play("--all-paths", "--read", "0.2", script, timeout=300)
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1, out)
        plan, code, shot = lines[0].split("\t")
        self.assertEqual((plan, code), (f"--choose {plans[0]}", "exit 0"))
        self.assertTrue(os.path.isfile(shot), shot)


def end_players(process):
    """After a failure: the run and the players it left on the e2e desktop."""
    if process.poll() is None:
        process.kill()
        process.wait(10)
    prefix = e2e.wine_env()["WINEPREFIX"]
    for pid in subprocess.run(["pgrep", "-f", "korvel.exe"], capture_output=True).stdout.split():
        try:
            environ = open(f"/proc/{int(pid)}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass


class OnADisplay(unittest.TestCase):
    """On the e2e desktop, as on a user's own display."""

    def setUp(self):
        e2e.check_setup()
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        self.env = {k: v for k, v in e2e.wine_env().items()}
        self.env["KORVEL_PLAY_TIMEOUT"] = "90"

    def test_a_planned_run_types_the_tutorial_into_notepad(self):
        process = subprocess.Popen([str(e2e.ROOT / "tools" / "play"), *PLAN, str(TUTORIAL)], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(end_players, process)
        out, err = process.communicate(timeout=180)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(e2e.spy_out("text", e2e.NOTEPAD, "Edit"), NOTEPAD_TEXT)

    def test_a_panel_waits_for_the_viewer_and_the_progress_says_so(self):
        process = subprocess.Popen([str(e2e.ROOT / "tools" / "play"), str(TUTORIAL)], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(end_players, process)
        deadline, err = time.monotonic() + 60, b""
        while b"waits for the viewer" not in err:
            self.assertLess(time.monotonic(), deadline, err)
            err += process.stderr.read1(4096)
        self.assertRegex(err.decode(), r"play: line [0-9]+ of 37, [0-9.]+ s: a text panel \(line 9\) waits for the viewer")
        # The viewer answers: Stop, through the dialog's cancel, once the panel is in front.
        e2e.poll(lambda: e2e.spy("panel")[0] == 0 and e2e.spy("panel")[1].split()[5] == "1", 20, "the panel in front")
        e2e.xdotool("key", "Escape")
        out, rest = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, err + rest)


if __name__ == "__main__":
    unittest.main()
