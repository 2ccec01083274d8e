"""The captions' timing and the times of a video with idle stretches cut."""

import unittest

from korvel_tools.captions import LEAST_SHOWN, SHOWN, caption_groups, click_caption, key_caption, shifted


class Captions(unittest.TestCase):
    def test_names_of_keys_and_clicks(self):
        cases = [((35, "ctrl"), "Ctrl+End"), ((0x46, "alt"), "Alt+F"), ((13, "-"), "Enter"), ((9, "-"), "Tab"),
                 ((0x70, "-"), "F1"), ((0x79, "shift"), "Shift+F10"), ((37, "ctrl+shift"), "Ctrl+Shift+Left")]
        for (code, mods), name in cases:
            self.assertEqual(key_caption(code, mods), name)
        self.assertEqual(click_caption("L", False), "Click")
        self.assertEqual(click_caption("R", True), "Right double-click")

    def test_each_caption_stays_long_enough_and_close_ones_join(self):
        groups = caption_groups([(1.0, "Enter", False), (1.2, "Tab", False), (3.0, "Continue", True),
                                 (3.7, "Enter", False)])
        self.assertEqual([g[2] for g in groups], ["Enter   Tab", "Continue", "Enter"])
        for (start, end, _, _), after in zip(groups, groups[1:] + [None]):
            self.assertGreaterEqual(end - start, LEAST_SHOWN)
            if after:
                self.assertLessEqual(end, after[0], "no two at once")
        self.assertEqual(groups[0][1], 1.2 + SHOWN)
        self.assertEqual(groups[1][3], True, "a panel in the lower half keeps its place")

    def test_times_after_cuts(self):
        cuts = [(2.0, 5.0), (7.0, 8.0)]
        for at, expected in [(1.0, 1.0), (3.0, 2.0), (5.0, 2.0), (6.0, 3.0), (7.5, 4.0), (9.0, 5.0)]:
            self.assertAlmostEqual(shifted(at, cuts), expected)


if __name__ == "__main__":
    unittest.main()
