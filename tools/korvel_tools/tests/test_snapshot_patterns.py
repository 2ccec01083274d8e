"""--expect's comparison: a snapshot against an expected file whose "~" lines are patterns for text that changes from run to run."""

import unittest

from korvel_tools.snapshot_match import PatternError, compare

SNAP = "window Clock\nedit 1\n  | It is 10:42:07 on 2027-01-05\n  | Hello\nfocus edit 1\n"


class Patterns(unittest.TestCase):
    def test_cases(self):
        cases = [
            # name, expected file, matches
            ("the same text", SNAP, True),
            ("a pattern for the time and date", SNAP.replace("  | It is 10:42:07 on 2027-01-05",
                                                            r"~  \| It is \d\d:\d\d:\d\d on \d{4}-\d\d-\d\d"), True),
            ("a pattern matches the whole line only", SNAP.replace("  | It is 10:42:07 on 2027-01-05",
                                                                  r"~  \| It is \d\d:\d\d"), False),
            ("a pattern that does not match", SNAP.replace("  | It is 10:42:07 on 2027-01-05",
                                                           r"~  \| It is never"), False),
            ("a pattern for a window's title", SNAP.replace("window Clock", "~window Cl.ck"), True),
            ("other lines still compared", SNAP.replace("  | It is 10:42:07 on 2027-01-05", "~.*")
             .replace("Hello", "Bye"), False),
            ("a line missing beside a pattern", SNAP.replace("  | It is 10:42:07 on 2027-01-05", "~.*")
             .replace("  | Hello\n", ""), False),
            ("a line more", SNAP + "window Extra\n", False),
            ("without the last line feed", SNAP[:-1], False),
        ]
        for name, expected, matches in cases:
            with self.subTest(name):
                diff = compare(expected, SNAP, "clock.snap")
                self.assertEqual(diff is None, matches, diff)
                if diff is not None:
                    self.assertEqual(diff[0], "--- clock.snap\n")

    def test_the_diff_shows_a_pattern_that_failed_as_written_and_one_that_matched_not_at_all(self):
        expected = SNAP.replace("  | It is 10:42:07 on 2027-01-05", r"~  \| It is \d+:\d+:\d+ on .*") \
            .replace("window Clock", "~window Nothing")
        diff = "".join(compare(expected, SNAP))
        self.assertIn("-~window Nothing\n+window Clock\n", diff)
        self.assertNotIn(r"-~  \| It is", diff)

    def test_a_pattern_that_is_no_regular_expression_is_named_by_its_line(self):
        with self.assertRaises(PatternError) as caught:
            compare("window A\n~  | (unclosed\n", "window A\n  | x\n")
        self.assertEqual(caught.exception.args[0], 2)


if __name__ == "__main__":
    unittest.main()
