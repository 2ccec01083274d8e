"""The idle cut on synthetic frame sequences: what counts as a change (any pixel), what counts as none (a still screen, a caret's steady blink), and where the cuts go."""

import hashlib
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from korvel_tools.idlecut import (Run, cuts_for, frame_digests, idle_stretches, parse_framehash, runs_of)

FPS = 25
W, H = 64, 48


def frame(changed=()):
    """A gray screen of W x H, with the pixels of `changed` (x, y) white."""
    pixels = bytearray(b"\x40" * (W * H))
    for x, y in changed:
        pixels[y * W + x] = 0xFF
    return bytes(pixels)


def sequence(*parts):
    """(time, digest) of frames at 25 a second from (seconds, frame) parts."""
    frames = []
    for seconds, picture in parts:
        for _ in range(round(seconds * FPS)):
            frames.append((len(frames) / FPS, hashlib.md5(picture).hexdigest()))
    return frames, len(frames) / FPS


def cut(parts, limit=1.0, keep=()):
    frames, end = sequence(*parts)
    return cuts_for(idle_stretches(runs_of(frames, end)), limit, keep)


def kept(cuts, end):
    return end - sum(b - a for a, b in cuts)


A, B = frame(), frame([(10, 10)])          # one pixel apart
C = frame([(10, 10), (11, 10)])            # one more
CARET_ON, CARET_OFF = frame([(30, y) for y in range(5, 15)]), frame()


class StillScreens(unittest.TestCase):
    def test_one_changed_pixel_keeps_its_frame_and_identical_frames_beyond_the_limit_go(self):
        cuts = cut([(3.0, A), (0.04, B), (3.0, A)])
        self.assertEqual(len(cuts), 2)
        (a0, b0), (a1, b1) = cuts
        self.assertAlmostEqual(a0, 1.0)
        self.assertAlmostEqual(b0, 3.0)   # up to the changed frame, which stays
        self.assertAlmostEqual(a1, 3.04 + 1.0)
        self.assertAlmostEqual(b1, 6.04)
        self.assertTrue(all(not (a < 3.0 + 0.02 < b) for a, b in cuts), "the changed frame is cut")

    def test_stretches_at_or_under_the_limit_stay_whole(self):
        self.assertEqual(cut([(1.0, A), (0.5, B), (1.0, C)]), [])
        self.assertEqual(cut([(2.0, A)], limit=2.0), [])

    def test_typing_one_character_at_a_time_is_never_cut(self):
        parts = [(0.12, frame([(x, 20) for x in range(n)])) for n in range(40)]
        self.assertEqual(cut(parts, limit=0.5), [])

    def test_a_change_undone_is_two_changes(self):
        # A character typed and taken back: A, B, A is no blink.
        cuts = cut([(3.0, A), (0.4, B), (3.0, A)])
        self.assertFalse(any(a < 3.2 < b for a, b in cuts), cuts)

    def test_a_span_kept_for_a_caption_is_not_cut(self):
        cuts = cut([(6.0, A)], keep=[(2.0, 3.0)])
        self.assertEqual([(round(a, 3), round(b, 3)) for a, b in cuts], [(1.0, 2.0), (3.0, 6.0)])


class Blinking(unittest.TestCase):
    def blink(self, seconds, half=0.52, first=CARET_ON):
        parts, on = [], first is CARET_ON
        while seconds > 1e-9:
            parts.append((min(half, seconds), CARET_ON if on else CARET_OFF))
            seconds -= half
            on = not on
        return parts

    def test_a_steady_blink_is_idle_and_cut_between_starts_of_the_same_screen(self):
        parts = [(0.5, A)] + self.blink(10.4)
        frames, end = sequence(*parts)
        runs = runs_of(frames, end)
        cuts = cuts_for(idle_stretches(runs), 1.0)
        self.assertEqual(len(cuts), 1)
        a, b = cuts[0]
        starts = {round(r.start, 3): r.digest for r in runs}
        self.assertIn(round(a, 3), starts)
        self.assertIn(round(b, 3), starts)
        self.assertEqual(starts[round(a, 3)], starts[round(b, 3)], "the beat breaks at the cut")
        self.assertLess(kept([(a, b)], end), 3.0)

    def test_a_change_during_a_blink_stays(self):
        typed_on, typed_off = frame([(30, y) for y in range(5, 15)] + [(40, 40)]), frame([(40, 40)])
        parts = self.blink(5.2) + [(0.52, typed_on), (0.52, typed_off)] + self.blink(5.2)
        cuts = cut(parts)
        change = 5.2
        self.assertFalse(any(a <= change + 0.02 < b or a < change + 0.54 < b for a, b in cuts), cuts)
        self.assertEqual(len(cuts), 2)

    def test_an_uneven_toggle_is_no_blink(self):
        # A check box ticked and unticked at a person's pace: every state is kept.
        parts = [(0.3, A), (1.4, B), (0.3, A), (0.9, B), (0.3, A)]
        frames, end = sequence(*parts)
        runs = runs_of(frames, end)
        self.assertTrue(all(len(s) == 1 for s in idle_stretches(runs)))
        for a, b in cuts_for(idle_stretches(runs), 0.2):
            self.assertTrue(any(r.start + 0.2 <= a + 1e-9 and b <= r.end + 1e-9 for r in runs),
                            f"a cut across a change: {a}-{b}")


class Frames(unittest.TestCase):
    def test_framehash_lines_give_the_streams_times_and_the_end(self):
        text = ("#format: frame checksums\n#version: 2\n#hash: MD5\n#tb 0: 1/1000\n"
                "#stream#, dts,        pts, duration,     size, hash\n"
                "0,        120,        120,       40,  2359296, aaa\n"
                "0,        160,        160,       40,  2359296, bbb\n")
        frames, end = parse_framehash(text)
        self.assertEqual([d for _, d in frames], ["aaa", "bbb"])
        self.assertEqual([round(t, 3) for t, _ in frames], [0.12, 0.16])
        self.assertAlmostEqual(end, 0.2)

    @unittest.skipUnless(shutil.which("ffmpeg"), "needs ffmpeg (tools/install-deps)")
    def test_a_lossless_capture_tells_one_pixel_apart(self):
        # 2 s of one screen, one frame with a pixel changed, 2 s of the first
        # again, encoded as the raw capture is.
        with tempfile.TemporaryDirectory() as tmp:
            raw = Path(tmp) / "raw.mkv"
            pictures = [A] * 50 + [B] + [A] * 50
            encode = subprocess.Popen(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                                       "gray", "-s", f"{W}x{H}", "-framerate", "25", "-i", "-", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p", "-y", str(raw)],
                                      stdin=subprocess.PIPE)
            encode.communicate(b"".join(pictures), timeout=60)
            self.assertEqual(encode.returncode, 0)
            frames, end = frame_digests(raw)
            self.assertEqual(len(frames), 101)
            runs = runs_of(frames, end)
            self.assertEqual([round(r.length, 2) for r in runs], [2.0, 0.04, 2.0])
            self.assertEqual(runs[0].digest, runs[2].digest)


class RunLengths(unittest.TestCase):
    def test_runs_join_equal_frames_and_the_last_lasts_to_the_end(self):
        runs = runs_of([(0.0, "a"), (0.04, "a"), (0.08, "b")], 0.5)
        self.assertEqual(runs, [Run("a", 0.0, 0.08), Run("b", 0.08, 0.5)])


if __name__ == "__main__":
    unittest.main()
