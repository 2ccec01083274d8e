"""The viewer's input is data: what tools/play's --fill types into a form
reaches notepad as written wherever the script types its variable, a
command in it launches nothing, and a text that names its own variable
types once; a script's own variable that comes back inside its text ends
the run with an error naming the line.  And a program whose path holds an
umlaut: launched and named in the player's message as its path reads."""

import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.trace_events import Window, read_trace  # noqa: E402

PLAY = e2e.ROOT / "tools" / "play"

FORM_SCRIPT = ":(notepad.exe\n:%\nYour text\n1Text\n%\n<$1>]!\n"


def setUpModule():
    e2e.check_setup()


def tearDownModule():
    subprocess.run([str(PLAY), "--stop"], env=play_env(), capture_output=True, timeout=120)


def play_env():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    env["KORVEL_PLAY_TIMEOUT"] = "90"
    env["KORVEL_DESKTOPS"] = str(e2e.play_pool())  # only this file's runs play there
    return env


class FilledForms(unittest.TestCase):
    def test_a_fill_is_typed_as_written_and_runs_nothing(self):
        work = e2e.scratch("viewer_fill")
        script = work / "form.txt"
        script.write_text(FORM_SCRIPT, newline="\n")
        for value in (":(winemine.exe", "a]!%s$1:GNowhere", "#x ]~$0"):
            with self.subTest(value):
                snapshot, trace = work / "snapshot.txt", work / "trace.txt"
                result = subprocess.run([str(PLAY), "--fill", f"1={value}", "--snapshot", str(snapshot),
                                         "--trace", str(trace), str(script)], env=play_env(),
                                        capture_output=True, timeout=180)
                err = result.stderr.decode("utf-8", "replace")
                self.assertEqual(result.returncode, 0, err)
                shown = snapshot.read_text(encoding="utf-8")
                self.assertIn(f"window {e2e.NOTEPAD}", shown)
                self.assertIn(f"  | <{value}>\n", shown)
                # Only notepad's window: no other came from a launch.
                self.assertEqual([line for line in shown.splitlines() if line.startswith("window ")],
                                 [f"window {e2e.NOTEPAD}"])
                launched = [e for e in read_trace(trace) if isinstance(e, Window)]
                self.assertEqual(len(launched), 1, launched)
                for slot in (p for p in e2e.PLAY_POOL.iterdir() if p.name.isdigit()):
                    pids = subprocess.run([str(e2e.ROOT / "tools" / "wine-desktop"), "pids", str(slot)],
                                          capture_output=True, check=True, timeout=60).stdout.decode()
                    self.assertNotRegex(pids, re.compile("winemine", re.IGNORECASE))


class OwnVariables(unittest.TestCase):
    def test_a_variable_inside_its_own_text_ends_with_an_error_naming_the_line(self):
        work = e2e.scratch("viewer_endless")
        player = e2e.Player(work, ":$1a$1\n\n$1\n")
        self.addCleanup(player.kill)
        message = "The variable $1 expands into itself without end on line 3"
        e2e.answer_error_box(message, timeout=10)
        self.assertEqual(player.wait(20), 1)
        self.assertIn(f"korvel: script.txt:3: {message}", (work / "player.out").read_bytes().decode("utf-8"))


class ProgramPaths(unittest.TestCase):
    def test_a_program_in_a_folder_with_an_umlaut(self):
        work = e2e.scratch("viewer_umlaut")
        folder = work / "Übungen"
        folder.mkdir()
        program = folder / "kvprobe.exe"
        shutil.copy(e2e.PROBE, program)
        windows_path = "Z:" + str(program).replace("/", "\\")

        # Launched by its path: the window is the launch's, and typed into.
        player = e2e.Player(work, f':("{windows_path}" launched.log UmlautProbe\nok\n:)\n')
        self.addCleanup(player.kill)
        self.addCleanup(e2e.close_window, "UmlautProbe")
        self.assertEqual(player.wait(40), 0, (work / "player.out").read_bytes().decode("utf-8", "replace"))
        self.assertEqual([chr(m.wparam) for m in e2e.read_log(work / "launched.log") if m.msg == e2e.WM_CHAR],
                         ["o", "k"])

        # A message that names the program's path says it as it reads.
        probe = e2e.Probe(work, title="Hung Umlaut", log="hung.log", hang_after_ms=300, program=program)
        self.addCleanup(probe.kill)
        e2e.poll(probe.hung, 10, "the probe to hang")
        shown = e2e.Player(e2e.scratch("viewer_umlaut_show"), ":<Hung Umlaut\n")
        self.addCleanup(shown.kill)
        expected = re.compile(r"Can't show Hung Umlaut: its program .*\\Übungen\\kvprobe\.exe is not responding",
                              re.IGNORECASE)
        e2e.answer_error_box(expected, timeout=20)
        self.assertEqual(shown.wait(20), 1)
        out = (shown.workdir / "player.out").read_bytes().decode("utf-8")
        self.assertRegex(out, r"korvel: script\.txt:1: Can't show Hung Umlaut: its program .*\\Übungen\\kvprobe\.exe")


if __name__ == "__main__":
    unittest.main()
