"""The clean-up stack with awkward paths, and the trace follower on lines written in pieces."""

import io
import os
import shutil
import tempfile
import threading
import time
import unittest
from pathlib import Path

from korvel_tools.cleanup import Cleanup
from korvel_tools.trace import Progress, TraceFollower


class CleanupSteps(unittest.TestCase):
    def test_a_path_with_a_quote_and_a_blank_is_removed_and_every_step_runs_in_reverse(self):
        with tempfile.TemporaryDirectory() as d:
            run_dir = Path(d) / "it's a run; $(touch x) `y`"
            run_dir.mkdir()
            (run_dir / "trace").write_text("line 1\n")
            done = []
            with Cleanup() as steps:
                steps.push(shutil.rmtree, run_dir)
                steps.push(done.append, "first pushed, second run")
                steps.push(os.kill, 2 ** 22 + 12345, 0)  # no such process: reported, not fatal
                steps.push(done.append, "last pushed, first run")
            self.assertFalse(run_dir.exists())
            self.assertEqual(sorted(os.listdir(d)), [], "nothing evaluated the name")
            self.assertEqual(done, ["last pushed, first run", "first pushed, second run"])


class Following(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.path = Path(tmp.name) / "trace"
        self.path.write_bytes(b"")

    def follow_while(self, pieces):
        """The events while a writer appends `pieces`, pausing between them."""
        writing = threading.Event()
        writing.set()

        def writer():
            with open(self.path, "ab", buffering=0) as f:
                for piece in pieces:
                    f.write(piece)
                    time.sleep(0.12)
            writing.clear()
        t = threading.Thread(target=writer)
        t.start()
        events = list(TraceFollower(self.path, writing.is_set, interval=0.01).events())
        t.join()
        return events

    def test_a_line_split_across_writes_arrives_whole_and_once(self):
        events = self.follow_while([b"line 1\r\nli", b"ne 1", b"2\r", b"\nerror 3 no\n", b"end 0\r\n"])
        self.assertEqual(events, ["line 1", "line 12", "error 3 no", "end 0"])

    def test_a_last_line_without_its_newline_comes_once_the_writer_is_gone(self):
        self.assertEqual(self.follow_while([b"line 1\n", b"line 2"]), ["line 1", "line 2"])
        self.path.write_bytes(b"")
        self.assertEqual(self.follow_while([]), [])

    def test_each_line_is_known_to_be_written_after_the_read_before_it(self):
        """What the guide picks its pictures by: a line read is written
        after the moment the follower gives, and no earlier than the read
        that came up empty before it."""
        writing = threading.Event()
        writing.set()
        times = {}

        def writer():
            for n in range(3):
                time.sleep(0.1)
                times[n] = time.monotonic()
                with open(self.path, "ab") as f:
                    f.write(b"line %d\n" % n)
            writing.clear()
        follower = TraceFollower(self.path, writing.is_set, interval=0.01)
        t = threading.Thread(target=writer)
        t.start()
        seen = [(line, follower.written_after, time.monotonic()) for line in follower.events()]
        t.join()
        self.assertEqual([line for line, _, _ in seen], ["line 0", "line 1", "line 2"])
        for n, (_, written_after, read) in enumerate(seen):
            self.assertLess(written_after, times[n], "before the line was written")
            if n:
                self.assertGreater(written_after, seen[n - 1][2], "empty reads came between: the latest counts")


class ProgressLine(unittest.TestCase):
    def test_terminal_rewrites_one_line_a_log_gets_a_line_each(self):
        for on_terminal, expected in ((True, r"^\r\x1b\[Kplay: line 3 of 9, \d+\.\d s\r\x1b\[Kplay: "
                                                 r"line 4 of 9, \d+\.\d s\n$"),
                                      (False, r"^play: line 3 of 9, \d+\.\d s\nplay: line 4 of 9, "
                                              r"\d+\.\d s\n$")):
            with self.subTest(on_terminal=on_terminal):
                out = io.StringIO()
                progress = Progress(9, out, on_terminal=on_terminal)
                progress.tick()  # nothing before the first line
                progress.show(3)
                progress.show(4)
                progress.end()
                self.assertRegex(out.getvalue(), expected)


if __name__ == "__main__":
    unittest.main()
