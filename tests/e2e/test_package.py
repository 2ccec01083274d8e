"""The Windows package: CPack's ZIP holds korvel.exe, kvhook.dll, kvguard.exe, the
README, the documentation and the examples, and the player unpacked from
it into a fresh folder plays an example there."""

import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

VERSION = "1.3"
TOP = f"korvel-{VERSION}-win64"
CONTENTS = ["korvel.exe", "kvhook.dll", "kvguard.exe", "korvel-check.exe", "korvel-dry-run.exe", "README.md", "docs/script-language.md", "docs/platform-layer.md",
            "examples/notepad-hello.txt", "examples/variables-and-labels.txt"]
HELLO = ("Hello from Korvel!\r\n"
         "\tThis line starts with a tab.\r\n"
         "A typo fixed with Backspace.\r\n")


def setUpModule():
    e2e.check_setup()


class Package(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_unpacked_package_plays_an_example(self):
        build = subprocess.run(["cmake", "--build", str(e2e.WINDOWS_DIR), "--target", "package"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        self.assertEqual(build.returncode, 0, build.stdout.decode() + build.stderr.decode())
        archive = e2e.WINDOWS_DIR / f"{TOP}.zip"
        self.assertTrue(archive.is_file(), f"no {archive}")

        fresh = e2e.scratch("package")
        with zipfile.ZipFile(archive) as z:
            names = set(z.namelist())
            for name in CONTENTS:
                self.assertIn(f"{TOP}/{name}", names)
            z.extractall(fresh)
        folder = fresh / TOP
        # Output to a file: notepad, which stays open, would hold a pipe.
        with open(fresh / "player.out", "wb") as output:
            player = subprocess.Popen(["wine", str(folder / "korvel.exe"), "notepad-hello.txt"],
                                      cwd=folder / "examples", env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                                      stdout=output, stderr=subprocess.STDOUT)
            self.assertEqual(player.wait(120), 0, (fresh / "player.out").read_text())
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), HELLO)
        # The checker of the package checks the same example clean.
        check = subprocess.run(["wine", str(folder / "korvel-check.exe"), "notepad-hello.txt"],
                               cwd=folder / "examples", env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
