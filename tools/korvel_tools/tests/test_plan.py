"""tools/play's viewer options against the table of cases that
korvel-dry-run's parser is tested against too; the reading time."""

import unittest
from pathlib import Path

from korvel_tools.plan import Plan, PlanError, take_option

CASES = Path(__file__).resolve().parents[3] / "tests" / "author" / "viewer-options.cases"


def parse(args):
    plan, rest = Plan(), list(args)
    while rest:
        arg = rest.pop(0)
        try:
            if not take_option(arg, rest, plan):
                return f"not a viewer option: {arg}"
        except PlanError:
            return "refused"
    return plan.describe()


class SharedTable(unittest.TestCase):
    def test_every_case_of_the_table(self):
        cases = 0
        for line in CASES.read_text().splitlines():
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            self.assertEqual(parts[-2], "=>", line)
            with self.subTest(line=line):
                self.assertEqual(parse(parts[:-2]), parts[-1])
            cases += 1
        self.assertGreater(cases, 10)


class Reading(unittest.TestCase):
    def test_reading_time_from_words_with_a_floor_and_the_given_time(self):
        plan = Plan()
        self.assertEqual(plan.reading_time(0), 1.5)
        self.assertEqual(plan.reading_time(100), 30.0)
        take_option("--read", ["0.5"], plan)
        self.assertEqual(plan.reading_time(100), 0.5)
        for wrong in ("x", "-1", "", "1e3", "99999"):
            with self.assertRaises(PlanError):
                take_option("--read", [wrong], Plan())


if __name__ == "__main__":
    unittest.main()
