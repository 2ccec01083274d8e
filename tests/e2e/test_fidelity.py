"""The fidelity table (korvel_tools/e2e/fidelity_table.py) side by side: each row's action on
one of Wine's own programs done once with xdotool and once by a script, from
the same fresh state, leaves the same state (text, selection, check states,
focus, the window in front; a field's pixels).  A row marked different must
still differ, so that its reason on docs/fidelity.md stays true."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import fidelity_table as table  # noqa: E402


def setUpModule():
    e2e.check_setup()


class Fidelity(unittest.TestCase):
    def test_every_row(self):
        work = e2e.scratch("fidelity")
        only = os.environ.get("KORVEL_FIDELITY_ROWS")  # a part of a row's name, to run a few by hand
        for row in table.rows():
            if only and only not in row.name:
                continue
            with self.subTest(row.name):
                agrees, by_hand, by_script, _ = table.compare(row, work)
                if row.different:
                    self.assertFalse(agrees, f"{row.name} now agrees: its reason is out of date")
                else:
                    self.assertEqual(by_script, by_hand, f"{row.name}: the script's state (first) "
                                     "differs from xdotool's")


if __name__ == "__main__":
    unittest.main()
