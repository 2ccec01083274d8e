"""The typing's cases as the end-to-end tests read them: the file's own cases, a script's escapes, the
modifiers each message arrives with, and a malformed line refused."""

import tempfile
import unittest
from pathlib import Path

from korvel_tools.e2e.typing_cases import CasesError, arrivals, read_cases


def read(text):
    with tempfile.TemporaryDirectory() as d:
        path = Path(d) / "typing.cases"
        path.write_text(text, encoding="utf-8")
        return read_cases(path)


class TypingCases(unittest.TestCase):
    def test_the_repositorys_cases_read_and_most_run_under_wine(self):
        cases = read_cases()
        self.assertEqual(len({c.name for c in cases}), len(cases), "every case named once")
        self.assertTrue(all(c.steps or c.script.startswith("//") for c in cases))
        self.assertGreater(sum(1 for c in cases if not c.unit_only), 0.8 * len(cases))

    def test_escapes_and_a_step_that_posts_nothing(self):
        [case] = read('# head\ncase tab and quote\nscript "a\\t\\"\\\\\\n\\xE9"\nstep\nstep pump\n')
        self.assertEqual(case.script, 'a\t"\\\n\u00e9')
        self.assertEqual(len(case.steps), 2)
        self.assertEqual(case.steps[0], ())

    def test_a_modifier_arrives_with_any_state_the_key_with_the_state_at_the_next_pump(self):
        [case] = read("case shift a\nscript \"#a\"\nstep keydown 10 021E0001, down 10, keydown 41 021E0001, pump, "
                      "keyup 41 C21E0001, pump, keyup 10 C21E0001, up 10, pump, char 62 C2300001, pump\n")
        self.assertEqual(arrivals(case), [(0x100, 0x10, 0x021E0001, None), (0x100, 0x41, 0x021E0001, 1),
                                          (0x101, 0x41, 0xC21E0001, 1), (0x101, 0x10, 0xC21E0001, None),
                                          (0x102, 0x62, 0xC2300001, 0)])

    def test_malformed_lines_are_refused_with_their_place(self):
        for text, place in (("script \"a\"\n", ":1"), ("case x\nscript a\n", ":2"), ("case x\nscript \"a\"\nstep pmup\n", ":3"),
                            ("case x\nscript \"a\"\nstep char 61\n", ":3"), ("case x\nstep pump\n", "no script")):
            with self.subTest(text=text):
                with self.assertRaisesRegex(CasesError, place):
                    read(text)


if __name__ == "__main__":
    unittest.main()
