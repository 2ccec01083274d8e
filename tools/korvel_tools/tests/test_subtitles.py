"""The WebVTT writer, the chapters' metadata, the panels' words read from a script, and the cues on the clock of a cut video."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from korvel_tools.captions import PanelLife
from korvel_tools.subtitles import (chapter_marks, chapters, cues_of, panel_text, stamp, subtitles_path, webvtt)


class WebVtt(unittest.TestCase):
    def test_cues_in_order_with_their_times_and_text_that_cannot_break_the_file(self):
        text = webvtt([(61.5, 62.1, "Continue"), (0.0, 1.2, 'Typed "a --> b & <c>"'),
                       (3.0, 3.0, "Enter\n\nTab")])
        self.assertEqual(text, "WEBVTT\n\n"
                               "00:00:00.000 --> 00:00:01.200\nTyped \"a --&gt; b &amp; &lt;c&gt;\"\n\n"
                               "00:00:03.000 --> 00:00:03.001\nEnter\nTab\n\n"
                               "00:01:01.500 --> 00:01:02.100\nContinue\n")

    def test_stamps(self):
        for seconds, expected in [(0, "00:00:00.000"), (0.0004, "00:00:00.000"), (59.9996, "00:01:00.000"),
                                  (3723.25, "01:02:03.250"), (-1, "00:00:00.000")]:
            self.assertEqual(stamp(seconds), expected)

    def test_the_file_beside_the_video(self):
        self.assertEqual(subtitles_path("/a/b.c/tutorial.mp4"), "/a/b.c/tutorial.vtt")
        self.assertEqual(subtitles_path("out-2-1.webm"), "out-2-1.vtt")


class Chapters(unittest.TestCase):
    def test_a_chapter_from_each_mark_to_the_next_and_one_before_the_first(self):
        meta = chapters([(4.0, "Pick; one = #1"), (9.5, "Bye")], 12.0)
        self.assertEqual(meta, ";FFMETADATA1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Start\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=9500\ntitle=Pick\\; one \\= \\#1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=9500\nEND=12000\ntitle=Bye\n")
        self.assertEqual(chapters([], 5.0), ";FFMETADATA1\n")
        self.assertNotIn("Start", chapters([(0.0, "First")], 5.0))

    @unittest.skipUnless(shutil.which("ffmpeg"), "needs ffmpeg (tools/install-deps)")
    def test_ffmpeg_writes_them_into_mp4_and_webm(self):
        with tempfile.TemporaryDirectory() as tmp:
            meta = Path(tmp) / "chapters.txt"
            meta.write_text(chapters([(1.0, "Welcome, 50% = all")], 2.0), encoding="utf-8")
            for ext in ("mp4", "webm"):
                with self.subTest(ext):
                    video = Path(tmp) / f"v.{ext}"
                    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "color=c=gray:s=64x48:d=2", "-f", "ffmetadata", "-i", str(meta), "-map", "0:v",
                                    "-map_metadata", "1", "-map_chapters", "1", "-y", str(video)],
                                   check=True, timeout=60)
                    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "chapter=start_time:chapter_tags=title",
                                          "-of", "csv=p=0", str(video)], capture_output=True, text=True,
                                         check=True, timeout=60).stdout.splitlines()
                    self.assertEqual(out, ["0.000000,Start", '1.000000,"Welcome, 50% = all"'])


class PanelWords(unittest.TestCase):
    SCRIPT = (":(notepad.exe\n:#MRU\nWelcome.\nIt types.\n.SPress Continue.\n#\n"
              ":%S\nWho are you?\n1Name\n2Town\n%\n"
              ":*MRU\nWhat next?\n1Typing|How it types\n2Keys|Named keys\n3Bad\n*\n:#\n")

    def test_each_kind_of_panel(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = Path(tmp) / "s.txt"
            script.write_text(self.SCRIPT, encoding="utf-8")
            cases = [(2, "text", "Welcome. It types. Press Continue."),
                     (7, "form", "Who are you? Name / Town"),
                     (12, "menu", "What next? How it types / Named keys"),
                     (18, "text", ""),            # a panel cut off by the script's end has no words
                     (2, "bogus", ""), (99, "text", "")]
            for line, kind, words in cases:
                with self.subTest(line=line, kind=kind):
                    self.assertEqual(panel_text(str(script), line, kind), words)
            self.assertEqual(panel_text(str(Path(tmp) / "none.txt"), 2, "text"), "")


class OnTheCutClock(unittest.TestCase):
    def test_captions_and_panels_move_with_the_cuts(self):
        life = PanelLife(opened=10.0, kind="text", line=3, text="Read me")
        life.closed = 14.0
        untold = PanelLife(opened=20.0, kind="menu", line=9)
        cuts = [(2.0, 6.0)]
        cues = cues_of([(1.0, 2.0, "Enter", 700), (7.0, 8.0, "Tab", 700)], [life, untold], cuts, 30.0)
        self.assertEqual(cues, [(1.0, 2.0, "Enter"), (3.0, 4.0, "Tab"), (6.0, 10.0, "Read me")])
        self.assertEqual(chapter_marks([life, untold], cuts), [(6.0, "Read me"), (16.0, "Menu panel, line 9")])


if __name__ == "__main__":
    unittest.main()
