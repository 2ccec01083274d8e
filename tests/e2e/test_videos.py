"""Recordings as a viewer watches them, through tools/play headless on notepad under Wine: --idle-limit keeps every typed state on the screen, captions are drawn as written ("50% off", "%{pts}") and read back from the video, and the WebVTT file and the chapters (read back with ffprobe) follow the panels on the cut video's clock."""

import json
import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.play_cmd import run_play  # noqa: E402

TEXT_ROWS = (0, 0, 400, 100)  # left, top, width, height: notepad's first lines, maximised


def gray_frames(video, box=TEXT_ROWS):
    """Every frame of the video cropped to `box`, as gray bytes."""
    left, top, width, height = box
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(video), "-vf",
                          f"crop={width}:{height}:{left}:{top},format=gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True, timeout=120).stdout
    size = width * height
    return [raw[i:i + size] for i in range(0, len(raw) - size + 1, size)]


def text_lines(frame, width=400, height=100, below=38):
    """The row bands of the text lines in a frame (rows with dark ink below the menu bar)."""
    bands = []
    for y in range(below, height):
        if any(frame[y * width + x] < 100 for x in range(2, width)):
            if bands and bands[-1][1] == y:
                bands[-1][1] = y + 1
            else:
                bands.append([y, y + 1])
    return bands


def typed_state(frame, bands, width=400):
    """How far each line's text reaches: the rightmost column with ink in
    some of its rows but not nearly all (a caret's column is dark all down
    the line, and blinks), so that the caret's blink is no state."""
    state = []
    for top, bottom in bands:
        cols = [x for x in range(2, width)
                if 0 < sum(frame[y * width + x] < 100 for y in range(top, bottom)) < 0.8 * (bottom - top)]
        state.append(max(cols) if cols else 0)
    return tuple(state)


def ffprobe_chapters(video):
    """(start, end, title) of each chapter of a video, as ffprobe reads them."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                          "-of", "json", str(video)], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return [(float(c["start_time"]), float(c["end_time"]), c.get("tags", {}).get("title"))
            for c in json.loads(out).get("chapters", [])]


def vtt_cues(path):
    """(start, end, text) of each cue of a WebVTT file."""
    def seconds(stamp):
        h, m, s = stamp.split(":")
        return int(h) * 3600 + int(m) * 60 + float(s)
    text = path.read_text(encoding="utf-8")
    assert text.startswith("WEBVTT\n\n"), text[:40]
    cues = []
    for block in text.rstrip("\n").split("\n\n")[1:]:
        if not block.strip():
            continue
        times, *lines = block.split("\n")
        start, end = times.split(" --> ")
        cues.append((seconds(start), seconds(end), "\n".join(lines)))
    return cues


def duration(video):
    return float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 str(video)], capture_output=True, check=True, timeout=60).stdout)


BOX_GREY = bytes(ord("x") if 15 <= v <= 100 else ord(".") for v in range(256))


def caption_box(frame, width=1024, height=768):
    """(left, top, right, bottom) of the caption's box in a gray frame, or
    None: the tallest band of rows (30 at least, as a line of text needs,
    80 at most: a dark desktop is no caption)
    that each hold much of the box's grey (black at 75% over what is
    behind), its columns those of the long runs of grey in its rows."""
    marks = frame.translate(BOX_GREY)
    counts = [marks.count(b"x", y * width, (y + 1) * width) for y in range(height)]
    bands, start = [], None
    for y in range(height + 1):
        if y < height and counts[y] >= 120:
            start = y if start is None else start
        elif start is not None:
            bands.append((start, y))
            start = None
    bands = [b for b in bands if 30 <= b[1] - b[0] <= 80]
    if not bands:
        return None
    top, bottom = max(bands, key=lambda b: b[1] - b[0])
    spans = [m.span() for y in range(top, bottom) for m in re.finditer(rb"x{60,}", marks[y * width:(y + 1) * width])]
    if not spans:
        return None
    return (min(a for a, _ in spans), top, max(b for _, b in spans), bottom)


def read_caption(video, at, work):
    """What OCR reads in the caption's box of the frame at `at` seconds
    (its white letters alone, black on white), or None without a box."""
    frame = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-ss", f"{at:.3f}", "-i", str(video),
                            "-frames:v", "1", "-vf", "format=gray", "-f", "rawvideo", "-"],
                           capture_output=True, check=True, timeout=60).stdout
    box = caption_box(frame)
    if box is None:
        return None
    left, top, right, bottom = box
    rows = [bytes(0 if v > 180 else 255 for v in frame[y * 1024 + left:y * 1024 + right]) for y in range(top, bottom)]
    pgm = work / "caption.pgm"
    pgm.write_bytes(f"P5 {right - left} {bottom - top} 255\n".encode() + b"".join(rows))
    big = work / "caption.png"
    subprocess.run(["convert", str(pgm), "-bordercolor", "white", "-border", "20", "-resize", "200%", str(big)],
                   check=True, timeout=60)
    return subprocess.run(["tesseract", str(big), "-", "--psm", "7"], capture_output=True, text=True,
                          timeout=60).stdout.strip()


class IdleCut(unittest.TestCase):
    def test_every_typed_state_stays_and_the_pause_goes(self):
        work = e2e.scratch("videos_idle")
        script = work / "idle.txt"
        # A text panel, two lines typed at 150 ms a key around a 4 s pause,
        # notepad maximised so that its lines lie at the top left.
        script.write_text(":(notepad.exe|1\n:#S\nType, wait, type.\n#\n:=150\nmnouvwxzmnouvwxz]!\n:=4000\n:T\n"
                          ":=150\nzxwvuonmzxwvuonm\n", encoding="utf-8")
        full, short = work / "full.mp4", work / "short.mp4"
        for video, more in ((full, ()), (short, ("--idle-limit", "1"))):
            rc, _, err = run_play("--read", "1", "--record", video, *more, script, timeout=240)
            self.assertEqual(rc, 0, err)
        frames = {video: gray_frames(video) for video in (full, short)}
        bands = text_lines(frames[full][-1])
        self.assertEqual(len(bands), 2, bands)

        def states(video):
            seen = []
            for frame in frames[video]:
                state = typed_state(frame, bands)
                if not seen or seen[-1] != state:
                    seen.append(state)
            return seen
        every = states(full)
        # Each of the 32 characters is a state of its own, and no state but those.
        self.assertEqual(len(every), 33, every)
        self.assertEqual(states(short), every, "a typed state is missing from the cut video")
        # The pause (4 s, the caret blinking) and notepad's start are cut down.
        self.assertLess(duration(short), duration(full) - 3.0, (duration(short), duration(full)))

        # The panel is the video's chapter and a cue, on the cut video's clock.
        chapters = ffprobe_chapters(short)
        self.assertEqual([c[2] for c in chapters], ["Start", "Type, wait, type."], chapters)
        cues = vtt_cues(work / "short.vtt")
        self.assertEqual([c[2] for c in cues], ["Type, wait, type."], cues)
        self.assertAlmostEqual(cues[0][0], float(chapters[1][0]), delta=0.05)
        self.assertLessEqual(cues[0][1], duration(short) + 0.05)


class Captions(unittest.TestCase):
    def test_text_with_percent_signs_is_drawn_as_written_and_each_caption_is_a_cue(self):
        work = e2e.scratch("videos_percent")
        script = work / "prices.txt"
        script.write_text(":(notepad.exe|1\n:%M\nPrices and codes?\n1Sale\n2Code\n%\n:=40\n$1 $2]!\n:=1500\n:T\n",
                          encoding="utf-8")
        video, trace = work / "prices.webm", work / "prices.trace"
        rc, _, err = run_play("--fill", "1=50% off", "--fill", "2=%{pts}", "--read", "1", "--record", video,
                              "--captions", "--trace", trace, script, timeout=240)
        self.assertEqual(rc, 0, err)

        # No caption over the form at any moment it is on the screen, as it
        # opens and closes too: the form's place from its controls, and it
        # is there in every frame whose place differs from the page left at the end.
        controls = [tuple(int(v) for v in line.split()[-2:]) for line in trace.read_text().splitlines()
                    if line.startswith("control ")]
        xs, ys = [x for x, _ in controls], [y for _, y in controls]
        # The trace tells where the form's window stands: around its controls.
        [told] = [tuple(int(v) for v in line.split()[2:]) for line in trace.read_text().splitlines()
                  if line.startswith("panel place ")]
        for x, y in controls:
            self.assertTrue(told[0] < x < told[2] and told[1] < y < told[3], (told, controls))
        place = (min(xs) - 60, min(ys) - 60, max(xs) + 60, max(ys) + 24)
        frames = gray_frames(video, (0, 0, 1024, 768))
        last = frames[-1]

        def differs(frame):
            left, top, right, bottom = place
            total = sum(abs(frame[y * 1024 + x] - last[y * 1024 + x])
                        for y in range(top, bottom, 2) for x in range(left, right, 2))
            return total / (((bottom - top) // 2) * ((right - left) // 2)) > 5
        with_form = [i for i, frame in enumerate(frames) if differs(frame)]
        self.assertGreater(len(with_form), 25, "the form is not seen for a second")
        for i in with_form:
            box = caption_box(frames[i])
            if box:
                self.assertFalse(box[1] < place[3] and place[1] < box[3] and box[0] < place[2] and place[0] < box[2],
                                 f"frame {i}: the caption {box} covers the form at {place}")
        cues = vtt_cues(work / "prices.vtt")
        texts = [c[2] for c in cues]
        self.assertIn('Typed "50% off"', texts)
        self.assertTrue(any(t.startswith('Typed "%{pts}"') for t in texts), texts)
        self.assertIn("Prices and codes? Sale / Code", texts)
        captions = [c for c in cues if c[2] != "Prices and codes? Sale / Code"]
        for before, after in zip(captions, captions[1:]):
            self.assertLessEqual(before[1], after[0] + 1e-3, f"two captions at once: {before} {after}")
        typed = [c for c in captions if c[2].startswith("Typed")]
        self.assertGreaterEqual(len(typed), 2, captions)
        for start, end, text in typed:
            read = read_caption(video, (start + end) / 2, work)
            self.assertIn(text.split("   ")[0], read, f"caption {text!r} at {start:.2f} s")
        # The form is the video's chapter from its opening on.
        chapters = ffprobe_chapters(video)
        self.assertEqual([c[2] for c in chapters], ["Start", "Prices and codes? Sale / Code"], chapters)
        panel = next(c for c in cues if c[2].startswith("Prices"))
        self.assertAlmostEqual(float(chapters[1][0]), panel[0], delta=0.05)


def tearDownModule():
    run_play("--stop", timeout=120)


if __name__ == "__main__":
    unittest.main()
