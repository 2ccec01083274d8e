"""Scripts in UTF-8 (with and without a byte-order mark) and in the 8-bit
code page type every character as itself, one character per step: text in
Latin, Greek, Cyrillic and CJK scripts arrives in notepad exactly."""

import unittest

import korvel_e2e as e2e

WORLD = "Grüße, naïve café; Ελληνικά; Русский язык; 中文, 日本語, 한국어; 😀"
LATIN = "Grüße, naïve café"

# (what, the script's bytes, the text expected in notepad)
CASES = [
    ("UTF-8", (":(notepad.exe\n" + WORLD + "]!x\n").encode("utf-8"), WORLD + "\r\nx"),
    ("UTF-8 with a byte-order mark", b"\xef\xbb\xbf" + (":(notepad.exe\n" + WORLD + "\n").encode("utf-8"),
     WORLD),
    ("the 8-bit code page", (":(notepad.exe\n" + LATIN + "\n").encode("cp1252"), LATIN),
    # A UTF-8 variable in a line longer than 255 bytes: the reader cuts the
    # line, and the expansion its result, between two characters.  The
    # first piece holds 126 of the "ä" (2 bytes each); its expansion keeps
    # the variable's 10 bytes and 122 of them, the second piece the last 14.
    ("a variable and a long line", (":(notepad.exe\n:$1Ωмега\n$1 " + "ä" * 140 + "\n").encode("utf-8"),
     "Ωмега " + "ä" * 136),
]


def setUpModule():
    e2e.check_setup()


class UnicodeTyping(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_each_encoding_types_the_text_itself(self):
        for i, (what, script, expected) in enumerate(CASES):
            with self.subTest(what):
                work = e2e.scratch(f"unicode_{i}")
                (work / "script.txt").write_bytes(script)
                self.assertEqual(e2e.Player(work).wait(60), 0)
                self.assertEqual(e2e.spy_out("text", e2e.NOTEPAD, "Edit"), expected)
                e2e.close_window(e2e.NOTEPAD)


if __name__ == "__main__":
    unittest.main()
