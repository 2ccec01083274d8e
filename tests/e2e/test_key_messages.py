"""The key messages the player posts to the focused window, exactly as they
arrive at the probe: kinds, key codes, lParam (scan code, bit 25, transition
bits) and order, and the modifiers that the receiving thread's key state
holds while it handles the key between a prefix's down and up; the cases
are the typing's table (tests/typing.cases), which the unit tests check on
the simulated desktop."""

import difflib
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.typing_cases import arrivals, read_cases  # noqa: E402

# The typing's cases (tests/typing.cases, which the unit tests read too);
# each expected message is (kind, code, lParam, modifiers held at retrieval:
# 1 Shift, 2 Control, 4 Alt, or None where the moment is not fixed, as for a
# modifier's own down and up, posted just before the key state changes).
CASES = [case for case in read_cases() if not case.unit_only]
NOT_FIXED = None


def case_list() -> str:
    return "\n".join(f"  {case.name}: {case.script!r}" for case in CASES)


def setUpModule():
    e2e.check_setup()


class KeyMessages(unittest.TestCase):
    def test_messages_arrive_exactly_as_posted(self):
        work = e2e.scratch("key_messages")
        probe = e2e.Probe(work)
        try:
            # Each case on lines of its own.
            script = "".join(case.script if case.script.endswith("\n") else case.script + "\n" for case in CASES)
            self.assertEqual(e2e.play(work, script), 0)
            # Posted messages are all in the probe's queue once the player has
            # pumped; give the probe a moment to log the last of them.
            expected = [e for case in CASES for e in arrivals(case)]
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
            self.assertEqual(e2e.inspect_out("fg").strip(), probe.title,
                             "the probe lost the foreground during the run")
        finally:
            probe.close()


if __name__ == "__main__":
    unittest.main()
