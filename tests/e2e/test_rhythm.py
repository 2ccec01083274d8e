"""A rhythm (":~spread|seed") through korvel.exe: the intervals between the
characters the probe takes vary around the pace, the same seed gives the
same variation on a second run (the intervals in step), and the mean
stays the pace.  The times
come from the performance counter the probe reads as it takes each
character; the bounds are generous, since the machine is shared."""

import statistics
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

PACE = 40
COUNT = 60


def setUpModule():
    e2e.check_setup()


def gaps_ms(name, rhythm):
    work = e2e.scratch(f"rhythm_{name}")
    probe = e2e.Probe(work)
    try:
        script = f":={PACE}\n{rhythm}" + "k" * COUNT + "\n"
        assert e2e.play(work, script, timeout=60) == 0
        e2e.poll(lambda: len(probe.chars()) >= COUNT, 10, f"{COUNT} characters at the probe")
        times = [m.qpc_us for m in probe.chars()]
    finally:
        probe.close()
    assert len(times) == COUNT, f"{len(times)} characters arrived, expected {COUNT}"
    return [(b - a) / 1000 for a, b in zip(times, times[1:])]


class Rhythm(unittest.TestCase):
    def test_the_same_seed_varies_the_same_way_around_the_pace(self):
        plain = gaps_ms("plain", "")
        first = gaps_ms("first", ":~60|11\n")
        second = gaps_ms("second", ":~60|11\n")
        other = gaps_ms("other", ":~60|12\n")
        off_pace = lambda gaps: statistics.median(abs(g - PACE) for g in gaps)  # noqa: E731
        # Offsets within 12 ms of the grid: intervals from 16 to 64 ms, most
        # of them several ms off the pace; the plain pace is not.
        self.assertLess(off_pace(plain), 2, plain)
        self.assertGreater(off_pace(first), 4, first)
        self.assertTrue(all(g < PACE * 1.6 + 15 for g in first), first)
        # The same seed, the same intervals; another seed, others.  Compared
        # by their correlation: what the machine's load adds to each
        # interval (a few ms, in both runs apart) leaves the same variation
        # of about 12 ms each way in step, and two seeds' out of step.
        self.assertGreater(statistics.correlation(first, second), 0.8, (first, second))
        self.assertLess(abs(statistics.correlation(first, other)), 0.5, (first, other))
        # The mean is the pace: the run takes as long as the plain one.
        self.assertLess(abs(statistics.mean(first) - statistics.mean(plain)), 2, (first, plain))


if __name__ == "__main__":
    unittest.main()
