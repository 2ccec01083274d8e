"""The authoring tools of the Windows build, korvel-check.exe and
korvel-dry-run.exe, run under Wine as an author on Windows would run them:
the same diagnostics, trace and exit codes as the native tools."""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

CHECK = e2e.WINDOWS_DIR / "korvel-check.exe"
DRY_RUN = e2e.WINDOWS_DIR / "korvel-dry-run.exe"

FAULTY = ":GIntro\r\nNote: this\r\n:#\r\nnever closed\r\n:Lintro\r\n"


def setUpModule():
    e2e.check_setup()
    for tool in (CHECK, DRY_RUN):
        if not tool.is_file():
            raise e2e.SetupError(f"the Windows build is missing {tool}")


def run(tool, *args, cwd):
    result = subprocess.run(["wine", str(tool), *args], cwd=cwd, env=e2e.wine_env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


class AuthoringTools(unittest.TestCase):
    def test_check_reports_with_places_and_exit_code(self):
        work = e2e.scratch("authoring_check")
        (work / "faulty.txt").write_bytes(FAULTY.encode())
        rc, out = run(CHECK, "faulty.txt", cwd=work)
        self.assertEqual(rc, 1, out)
        lines = out.splitlines()
        self.assertTrue(lines[0].startswith(
            'faulty.txt:1:1: error: go-to target "Intro" matches no label'), out)
        self.assertIn('line 5 ":Lintro" differs only in case or blanks', lines[0])
        self.assertTrue(lines[1].startswith(
            'faulty.txt:2:5: warning: ":" followed by a blank is no command'), out)
        self.assertTrue(lines[2].startswith("faulty.txt:3:1: error: the text panel has no closing line"), out)
        self.assertEqual(len(lines), 3, out)

        rc, out = run(CHECK, "missing.txt", cwd=work)
        self.assertEqual(rc, 2, out)

    def test_examples_check_clean_and_dry_run_matches_native(self):
        work = e2e.scratch("authoring_examples")
        example = (e2e.ROOT / "examples" / "notepad-hello.txt").read_bytes()
        (work / "hello.txt").write_bytes(example)
        rc, out = run(CHECK, "hello.txt", cwd=work)
        self.assertEqual((rc, out), (0, ""))
        rc, out = run(DRY_RUN, "hello.txt", cwd=work)
        self.assertEqual(rc, 0, out)
        expected = (e2e.ROOT / "tests" / "unit" / "traces" / "notepad-hello.trace").read_text()
        self.assertEqual(out, expected)


if __name__ == "__main__":
    unittest.main()
