"""Typing at the player's fastest pace (":=1") and at a slower one: every
character arrives, in order, with the right shift state, into notepad and
into the probe.  The pace itself is measured in bench/, not here."""

import random
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import WM_CHAR as CHAR, WM_KEYDOWN as DOWN, WM_KEYUP as UP  # noqa: E402

SHIFT = 0x10


def mixed_items(count, seed):
    """`count` script items of plain letters, digits, shifted letters,
    blanks and Enters, as (script text, what notepad shows)."""
    rng = random.Random(seed)
    script, shown = [], []
    for _ in range(count):
        pick = rng.random()
        if pick < 0.15:
            letter = rng.choice("abcdefghijklmnopqrstuvwxyz")
            script.append("#" + letter)
            shown.append(letter.upper())
        elif pick < 0.25:
            script.append(" ")
            shown.append(" ")
        elif pick < 0.27:
            script.append("]!")
            shown.append("\r\n")
        elif pick < 0.35:
            digit = rng.choice("0123456789")
            script.append(digit)
            shown.append(digit)
        else:
            letter = rng.choice("abcdefghijklmnopqrstuvwxyz")
            script.append(letter)
            shown.append(letter)
    # Script lines of at most 60 items, so no line is cut at 255 characters.
    lines = ["".join(script[i:i + 60]) for i in range(0, len(script), 60)]
    return "\n".join(lines) + "\n", "".join(shown)


def expected_probe_keys(text):
    """(message, code, Shift held at retrieval or None) of the probe's keys
    for `text` of lower-case letters, upper-case letters and digits."""
    keys = []
    for c in text:
        if c.isupper():
            keys += [(DOWN, SHIFT, None), (DOWN, ord(c), True), (UP, ord(c), True),
                     (UP, SHIFT, None)]
        else:
            keys.append((CHAR, ord(c), False))
    return keys


def setUpModule():
    e2e.check_setup()


class Pacing(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def assert_notepad_gets(self, interval, items, seed):
        script, shown = mixed_items(items, seed)
        work = e2e.scratch(f"pacing_notepad_{interval}ms")
        rc = e2e.play(work, f":(notepad.exe\n:={interval}\n" + script,
                      timeout=60 + items * interval / 1000 * 2)
        self.assertEqual(rc, 0)
        text = e2e.inspect_out("text", e2e.NOTEPAD, "Edit")
        if text != shown:
            at = next((i for i, (a, b) in enumerate(zip(text, shown)) if a != b),
                      min(len(text), len(shown)))
            self.fail(f"notepad holds {len(text)} characters, expected {len(shown)}; first "
                      f"difference at {at}: {text[at:at + 20]!r} instead of {shown[at:at + 20]!r}")

    def test_notepad_at_the_fastest_pace(self):
        self.assert_notepad_gets(1, 1500, seed=11)

    def test_notepad_at_a_slower_pace(self):
        self.assert_notepad_gets(20, 120, seed=12)

    def assert_probe_gets(self, interval, count, seed):
        rng = random.Random(seed)
        text = "".join(rng.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                       for _ in range(count))
        items = ["#" + c.lower() if c.isupper() else c for c in text]
        lines = "\n".join("".join(items[i:i + 100]) for i in range(0, len(items), 100))
        work = e2e.scratch(f"pacing_probe_{interval}ms")
        probe = e2e.Probe(work)
        try:
            rc = e2e.play(work, f":={interval}\n{lines}\n", timeout=60 + count * interval / 1000 * 2)
            self.assertEqual(rc, 0)
            expected = expected_probe_keys(text)
            e2e.poll(lambda: len(probe.keys()) >= len(expected), 10, "the probe's last key")
            got = probe.keys()
        finally:
            probe.close()
        self.assertEqual([(k.msg, k.wparam) for k in got], [(m, c) for m, c, _ in expected])
        for i, (k, (_, _, shift)) in enumerate(zip(got, expected)):
            if shift is not None:
                self.assertEqual(bool(k.mods & 1), shift, f"Shift state of key {i} ({k.wparam:#x})")
        self.assertTrue(all(k.synthesized for k in got))

    def test_probe_at_the_fastest_pace(self):
        self.assert_probe_gets(1, 2000, seed=21)

    def test_probe_at_a_slower_pace(self):
        self.assert_probe_gets(10, 150, seed=22)


if __name__ == "__main__":
    unittest.main()
