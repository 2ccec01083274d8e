"""Bytes a text editor does not show: a Ctrl+Z (0x1A) ends the script there,
as the C library's text mode reads it, and a NUL ends its line."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

# (what, script bytes, the characters that arrive)
CASES = [
    ("Ctrl+Z ends the script", b"ab\x1acd\nef\n", "ab"),
    ("Ctrl+Z on a line of its own", b"ab\n\x1a\ncd\n", "ab"),
    ("NUL ends its line", b"ab\x00cd\nef\n", "abef"),
    ("NUL in a line of CR LF", b"ab\x00cd\r\nef\r\n", "abef"),
]


def setUpModule():
    e2e.check_setup()


class BadInput(unittest.TestCase):
    def test_control_bytes_in_the_script(self):
        work = e2e.scratch("bad_input")
        probe = e2e.Probe(work)
        self.addCleanup(probe.close)
        for i, (what, script, typed) in enumerate(CASES):
            with self.subTest(what):
                before = len(probe.chars())
                (work / f"bad{i}.txt").write_bytes(script)
                player = e2e.Player(work, None, f"bad{i}.txt")
                self.assertEqual(player.wait(20), 0)
                got = "".join(chr(m.wparam) for m in probe.chars()[before:])
                self.assertEqual(got, typed)


if __name__ == "__main__":
    unittest.main()
