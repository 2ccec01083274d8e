"""The key messages the player posts to the focused window, exactly as they
arrive at the probe: kinds, key codes, lParam (scan code, bit 25, transition
bits) and order, and the modifiers that the receiving thread's key state
holds while it handles the key between a prefix's down and up."""

import difflib
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import WM_CHAR as CHAR, WM_KEYDOWN as DOWN, WM_KEYUP as UP  # noqa: E402
from korvel_tools.e2e import WM_SYSKEYDOWN as SYSDOWN, WM_SYSKEYUP as SYSUP, SCAN, msg  # noqa: E402

SHIFT, CONTROL, ALT = 0x10, 0x11, 0x12


# Each expected message is (kind, code, lParam, modifiers held at retrieval:
# 1 Shift, 2 Control, 4 Alt, or None where the moment is not fixed, as for a
# modifier's own down and up, posted just before the key state changes).
NOT_FIXED = None


def m(kind, code, scan=0, mods=0):
    return msg(kind, code, scan) + (mods,)


def chars(text):
    return [m(CHAR, ord(c), SCAN[c]) for c in text]


def held(modifiers, key, scan, down=DOWN, up=UP):
    """Modifiers down in the order given, the key down and up, modifiers up
    in the same order; every message with the item's scan code."""
    mods = sum({SHIFT: 1, CONTROL: 2, ALT: 4}[k] for k in modifiers)
    return ([m(down, k, scan, NOT_FIXED) for k in modifiers] +
            [m(down, key, scan, mods), m(up, key, scan, mods)] +
            [m(up, k, scan, NOT_FIXED) for k in modifiers])


def key(code, scan=0):
    return [m(DOWN, code, scan), m(UP, code, scan)]


# (what, script lines, expected messages)
CASES = [
    ("plain letters are one WM_CHAR each", ["ab"], chars("ab")),
    ("a blank is a key-down and key-up of VK_SPACE", ["x y"],
     chars("x") + key(0x20, SCAN[" "]) + chars("y")),
    ("Shift prefix", ["#a"], held([SHIFT], 0x41, SCAN["a"])),
    ("Alt prefix posts the system-key pair", ["@f"],
     held([ALT], 0x46, SCAN["f"], down=SYSDOWN, up=SYSUP)),
    ("Control and Shift: downs and ups in the order Shift, Control", ["%#s"],
     held([SHIFT, CONTROL], 0x53, SCAN["s"])),
    ("escapes: Enter, Tab, arrows, Backspace, F1, Delete", ["]!]~]<]>]^]|]\\]1]D"],
     key(0x0D) + key(0x09) + key(0x25) + key(0x27) + key(0x26) + key(0x28) + key(0x08) +
     key(0x70) + key(0x2E)),
    ("escaped ] : $ type themselves", ["]]]:]$"],
     [m(CHAR, 0x5D), m(CHAR, 0x3A), m(CHAR, 0x24)]),
    ("a prefix turns the escaped $ into VK_HOME with the prefix's scan code", ["#]$"],
     held([SHIFT], 0x24, 0x2A)),
    ("an escape after a prefix keeps the prefix's scan code", ["#]!"],
     held([SHIFT], 0x0D, 0x2A)),
    ("an unknown escape is key code 0", ["]q"], key(0x00)),
    ("comment lines and empty lines type nothing", ["//not typed", ""], []),
    ("a line with a blank before the slashes is typed", [" //"],
     key(0x20, SCAN[" "]) + chars("//")),
    ("no command: the character after the colon is typed", [":Z1"], chars("Z1")),
    ("the timing command costs a step and types nothing", [":T", ":=1ok"], chars("ok")),
    ("a variable is read like script text", [":$2q#r", "$2"],
     chars("q") + held([SHIFT], 0x52, SCAN["r"])),
    ("key state command", [":KS1:KS0"],
     [m(DOWN, SHIFT, 0x2A, NOT_FIXED), m(UP, SHIFT, 0x2A, NOT_FIXED)]),
]


def case_list():
    return "\n".join(f"  {what}: {lines}" for what, lines, _ in CASES)


def setUpModule():
    e2e.check_setup()


class KeyMessages(unittest.TestCase):
    def test_messages_arrive_exactly_as_posted(self):
        work = e2e.scratch("key_messages")
        probe = e2e.Probe(work)
        try:
            script = "".join(line + "\n" for _, lines, _ in CASES for line in lines)
            self.assertEqual(e2e.play(work, script), 0)
            # Posted messages are all in the probe's queue once the player has
            # pumped; give the probe a moment to log the last of them.
            expected = [e for _, _, msgs in CASES for e in msgs]
            e2e.poll(lambda: len(probe.keys()) >= len(expected), 5,
                     f"{len(expected)} key messages", interval=0.05)
            arrived = probe.keys()
            got = [k.triple() for k in arrived]
            if got != [e[:3] for e in expected]:
                diff = "\n".join(difflib.unified_diff(
                    [e2e.name(e[:3]) for e in expected], [e2e.name(k) for k in got],
                    "expected", "arrived", lineterm=""))
                self.fail(f"key messages differ:\n{diff}\ncases in order:\n{case_list()}")
            wrong = [f"{e2e.name(e[:3])}: modifiers {k.mods:#x}, expected {e[3]:#x}"
                     for e, k in zip(expected, arrived) if e[3] is not NOT_FIXED and k.mods != e[3]]
            self.assertEqual(wrong, [], "the key state did not hold the prefix's modifiers")
            self.assertEqual(e2e.spy_out("fg").strip(), probe.title,
                             "the probe lost the foreground during the run")
        finally:
            probe.close()


if __name__ == "__main__":
    unittest.main()
