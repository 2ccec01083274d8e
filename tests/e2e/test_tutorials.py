"""Tutorials without a viewer and tutorials as tests, through tools/play as
a user runs it: a viewer's plan carried out with real clicks and keys
(headless and on a given display), a headless run without a plan that ends
at its first panel, --snapshot and --expect, --all-paths on a script with
loops."""

import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.play_cmd import run_play, shot_path  # noqa: E402

TUTORIAL = e2e.ROOT / "examples" / "tutorial.txt"
PLAN = ("--choose", "2,1,3", "--fill", "1=Ann Lee", "--read", "0.3")
NOTEPAD_TEXT = ("Hello, Ann Lee!\r\nAn Enter is written ]!, a Tab ]~, an arrow ]<.\r\n"
                "Every character of the script is typed, one per step.\r\nGoodbye, Ann Lee.\r\n")
SNAPSHOT = ("window Untitled - Notepad\nedit 1\n"
            "  | Hello, Ann Lee!\n  | An Enter is written ]!, a Tab ]~, an arrow ]<.\n"
            "  | Every character of the script is typed, one per step.\n  | Goodbye, Ann Lee.\nfocus edit 1\n")


class Headless(unittest.TestCase):
    def test_a_planned_run_leaves_the_text_and_its_snapshot_is_expected_next_time(self):
        work = e2e.scratch("tutorials_snapshot")
        snap = work / "tutorial.snap"
        rc, out, err = run_play(*PLAN, "--snapshot", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        self.assertTrue(shot_path(out).is_file())
        self.assertEqual(snap.read_text(), SNAPSHOT)

        rc, out, err = run_play(*PLAN, "--expect", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        self.assertIn(f"the snapshot matches {snap}", err)

        # Another name typed into the form, and only the first menu item's way out.
        rc, out, err = run_play("--choose", "3", "--fill", "1=Bo", "--read", "0.3", "--expect", snap,
                                TUTORIAL)
        self.assertEqual(rc, 1, err)
        self.assertIn(f"--- {snap}\n+++ this run\n", out)
        for line in ("-  | Hello, Ann Lee!", "+  | Hello, Bo!", "-  | Every character of the script is typed, "
                     "one per step.", "+  | Goodbye, Bo."):
            self.assertIn(line + "\n", out)
        self.assertIn("the snapshot differs", err)

    def test_the_plan_types_every_character_of_a_field_exactly(self):
        # Capitals with diacritics (which a lone keysym on a remapped key
        # turns into lower case), the first character the keymap lacks at
        # the very start, Latin-9 capitals and a character beyond the BMP.
        work = e2e.scratch("tutorials_exact")
        (work / "form.txt").write_text(":(notepad.exe\n:%M\nWho?\n1First\n2Second\n%\n$1|$2\n",
                                       encoding="utf-8")
        first, second = "ÜÄÖ ÉÀ", "Zoë 😀 ŸŒ ß"
        snap = work / "form.snap"
        rc, out, err = run_play("--fill", f"1={first}", "--fill", f"2={second}", "--read", "0.3",
                                "--snapshot", snap, work / "form.txt")
        self.assertEqual(rc, 0, err)
        self.assertEqual(snap.read_text(encoding="utf-8"),
                         f"window Untitled - Notepad\nedit 1\n  | {first}|{second}\nfocus edit 1\n")

    def test_without_a_plan_the_first_panel_ends_the_run_with_its_line(self):
        started = time.monotonic()
        rc, out, err = run_play(TUTORIAL)
        self.assertEqual(rc, 4, err)
        self.assertLess(time.monotonic() - started, 90, "it waited for nobody")
        self.assertIn("play: tutorial.txt:9: a text panel waits for a viewer, and nobody is there", err)
        self.assertIn("--read SECONDS or --stop-at-panel N", err)
        shot = shot_path(out)
        # The panel's cyan text area is in the screenshot: taken before the player was ended.
        cyan = subprocess.run(["convert", str(shot), "-crop", "300x200+724+0", "-fill", "black", "-fuzz", "10%",
                               "+opaque", "#00FFFF", "-fill", "white", "-opaque", "#00FFFF", "-format",
                               "%[fx:mean*w*h]", "info:"], capture_output=True, check=True).stdout.decode()
        self.assertGreater(float(cyan), 1000, f"no panel in {shot}")

        # A form's message names the option that fills it.
        work = e2e.scratch("tutorials_form")
        (work / "form.txt").write_text(":(notepad.exe\n:%S\nYour name?\n1Name\n%\n$1\n")
        rc, out, err = run_play(work / "form.txt")
        self.assertEqual(rc, 4, err)
        self.assertIn("form.txt:2: a form panel waits for a viewer", err)
        self.assertIn("--fill N=TEXT", err)

    def test_stop_at_panel_ends_the_run_there(self):
        snap = e2e.scratch("tutorials_stop") / "stopped.snap"
        rc, out, err = run_play("--stop-at-panel", "2", "--read", "0.2", "--snapshot", snap, TUTORIAL)
        self.assertEqual(rc, 0, err)
        # Stopped at the form: Stop ends the run and closes what it launched.
        self.assertEqual(snap.read_text(), "")
        self.assertNotIn("play: line 17 of", err, "the greeting after the form was not played")

    def test_a_tutorial_that_saves_a_file_passes_again_and_its_expected_file_may_hold_patterns(self):
        work = e2e.scratch("tutorials_saves")
        folder = work / "tutorial"
        folder.mkdir()
        script = folder / "letter.txt"
        # wordpad's Save As into the folder the run plays in: a second run
        # in the same folder would be asked to replace the file.
        script.write_text(':("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"\n:=40\nDear Ann,\n%s\n'
                          ":WSave As|10\nletter.rtf]!\n:=1500\n:T\n", encoding="utf-8")
        snap = work / "letter.snap"
        rc, _, err = run_play("--snapshot", snap, script, timeout=240)
        self.assertEqual(rc, 0, err)
        shown = snap.read_text(encoding="utf-8")
        self.assertTrue(shown.startswith("window letter.rtf - Wine Wordpad\nrichedit 1\n  | Dear Ann,\n"), shown)
        rc, out, err = run_play("--expect", snap, script, timeout=240)
        self.assertEqual(rc, 0, err)
        self.assertNotIn("+++ this run", out)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["letter.txt"], "the run saved into the script's folder")

        # Lines marked as patterns are matched; one that does not match is a difference, shown as written.
        patterned = work / "patterned.snap"
        patterned.write_text(shown.replace("window letter.rtf - Wine Wordpad", r"~window \w+\.rtf - Wine Wordpad")
                             .replace("  | Dear Ann,", "~  \\| Dear (Ann|Bob),"), encoding="utf-8")
        rc, out, err = run_play("--expect", patterned, script, timeout=240)
        self.assertEqual(rc, 0, err)
        self.assertNotIn("+++ this run", out)
        patterned.write_text(shown.replace("  | Dear Ann,", "~  \\| Dear Bob,"), encoding="utf-8")
        rc, out, err = run_play("--expect", patterned, script, timeout=240)
        self.assertEqual(rc, 1, err)
        self.assertIn("-~  \\| Dear Bob,\n+  | Dear Ann,\n", out)

        # --workdir: the run plays in the folder named, and what it saves stays there.
        kept = work / "kept"
        kept.mkdir()
        rc, _, err = run_play("--workdir", kept, script, timeout=240)
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(p.name for p in kept.iterdir()), ["letter.rtf", "letter.txt"])
        self.assertIn(b"Dear Ann,", (kept / "letter.rtf").read_bytes())

    def test_all_paths_plays_every_plan_of_a_looping_menu(self):
        work = e2e.scratch("tutorials_paths")
        script = work / "loop.txt"
        script.write_text(":(notepad.exe\n:LMenu\n:*MRU\nWhere?\n1A|Again\n2B|Other\n3End|Done\n*\n"
                          ":LA\na\n:GMenu\n:LB\nb\n:GMenu\n:LEnd\nend\n")
        paths = subprocess.run([str(e2e.ROOT / "tools" / "dry-run"), "--paths", str(script)],
                               capture_output=True, timeout=300)
        self.assertEqual(paths.returncode, 0, paths.stderr)
        plans = paths.stdout.decode().split()
        self.assertEqual(len(plans), 1)
        self.assertEqual(sorted(plans[0].split(",")), ["1", "2", "3"])

        rc, out, err = run_play("--all-paths", "--read", "0.2", script, timeout=300)
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1, out)
        plan, code, shot = lines[0].split("\t")
        self.assertEqual((plan, code), (f"--choose {plans[0]}", "exit 0"))
        self.assertTrue(os.path.isfile(shot), shot)

    def test_all_paths_plays_the_plans_of_a_menu_side_by_side(self):
        work = e2e.scratch("tutorials_paths_two")
        script = work / "menu.txt"
        script.write_text(":(notepad.exe\n:LMenu\n:*MRU\nWhich?\n1A|First\n2B|Second\n*\n"
                          ":LA\n:=100\nfirst\n:GEnd\n:LB\n:=100\nsecond\n:LEnd\n")
        rc, out, err = run_play("--all-paths", "-j", "2", "--read", "0.2", script, timeout=300)
        self.assertEqual(rc, 0, err)
        self.assertNotIn("waiting", err)
        lines = [line.split("\t") for line in out.splitlines()]
        self.assertEqual([line[:2] for line in lines], [["--choose 1", "exit 0"], ["--choose 2", "exit 0"]],
                         out)
        shots = [line[2] for line in lines]
        self.assertEqual(len(set(shots)), 2, "one screenshot for both plans")
        for shot in shots:
            self.assertTrue(os.path.isfile(shot), shot)
        # One progress line per plan, and both plans played before either ended.
        progress = [line for line in err.splitlines() if line.startswith("--choose ")]
        first_end = next(i for i, line in enumerate(progress) if ": exit " in line)
        for plan in ("1", "2"):
            self.assertTrue(any(line.startswith(f"--choose {plan}: line ") for line in progress[:first_end]),
                            f"plan {plan} had not started when the other ended: {progress}")


def tearDownModule():
    # The desktops of this file's runs would outlast the tests by minutes.
    run_play("--stop", timeout=120)


def end_players(process):
    """After a failure: the run and the players it left on the e2e desktop."""
    if process.poll() is None:
        process.kill()
        process.wait(10)
    prefix = e2e.wine_env()["WINEPREFIX"]
    for pid in subprocess.run(["pgrep", "-f", "korvel.exe"], capture_output=True).stdout.split():
        try:
            with open(f"/proc/{int(pid)}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass


class OnADisplay(unittest.TestCase):
    """On the e2e desktop, as on a user's own display."""

    def setUp(self):
        e2e.check_setup()
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        self.env = {k: v for k, v in e2e.wine_env().items()}
        self.env["KORVEL_PLAY_TIMEOUT"] = "90"

    def start(self, *args):
        """tools/play on the display; its output goes to a file, since the
        notepad it leaves open holds on to what it inherited."""
        self.err = e2e.scratch("tutorials_display") / "play.err"
        with open(self.err, "wb") as err:
            process = subprocess.Popen([str(e2e.ROOT / "tools" / "play"), *args], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(end_players, process)
        return process

    def test_a_planned_run_types_the_tutorial_into_notepad(self):
        process = self.start(*PLAN, TUTORIAL)
        self.assertEqual(process.wait(180), 0, self.err.read_text())
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), NOTEPAD_TEXT)

    def test_a_panel_waits_for_the_viewer_and_the_progress_says_so(self):
        process = self.start(TUTORIAL)
        err = e2e.poll(lambda: "waits for the viewer" in self.err.read_bytes().decode() and
                       self.err.read_bytes(), 60, "the progress line on the waiting panel")
        self.assertRegex(err.decode(), r"play: line [0-9]+ of 37, [0-9.]+ s: a text panel \(line 9\) waits for the viewer")
        # The viewer answers: Stop, through the dialog's cancel, once the panel is in front.
        e2e.poll(lambda: e2e.inspect("panel")[0] == 0 and e2e.inspect("panel")[1].split()[5] == "1", 20, "the panel in front")
        e2e.xdotool("key", "Escape")
        self.assertEqual(process.wait(60), 0, self.err.read_text())


# ---- recordings: captions read back from the frames, idle stretches cut -------------

BAND_TOP, BAND_HEIGHT = 768 - 96 - 10, 60  # where a caption lies low on the screen (and its box)
TOP_BAND = 24 - 10  # where a caption put at the top of the screen begins (its box)


def gray_band(video, fps=10, top=BAND_TOP):
    """The caption band of each frame, sampled `fps` times a second, as rows of gray bytes."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(video), "-vf",
                          f"fps={fps},crop=1024:{BAND_HEIGHT}:0:{top},format=gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True, timeout=120).stdout
    size = 1024 * BAND_HEIGHT
    return [raw[i:i + size] for i in range(0, len(raw) - size + 1, size)]


def text_mask(band):
    """The bright pixels (caption text) of a band, within the columns of a
    caption's dark box (its top border, row 2, dark there): a white page
    beside the box is no text."""
    box = [band[2 * 1024 + x] < 100 for x in range(1024)]
    return {(i % 1024, i // 1024) for i, v in enumerate(band) if v > 180 and box[i % 1024]}


def rendered_mask(text, work):
    """The mask of `text` drawn as tools/play draws a caption, over the desktop's colour."""
    from korvel_tools.captions import bottom_y, filter_script
    script = filter_script(work, [(0.0, 5.0, text, bottom_y(768))], [])
    frame = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                            "color=c=0x2a6e96:s=1024x768:d=1", "-vf", script.read_text() +
                            f",crop=1024:{BAND_HEIGHT}:0:{BAND_TOP},format=gray", "-frames:v", "1",
                            "-f", "rawvideo", "-"], capture_output=True, check=True, timeout=60).stdout
    return text_mask(frame)


def likeness(a, b):
    return len(a & b) / len(a | b) if a or b else 1.0


def video_seconds(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                          str(video)], capture_output=True, check=True, timeout=60).stdout
    return float(out)


def gray_frames(video, fps=10):
    """Each frame of a 1024x768 video, sampled `fps` times a second, as gray bytes."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(video), "-vf",
                          f"fps={fps},format=gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True, timeout=120).stdout
    size = 1024 * 768
    return [raw[i:i + size] for i in range(0, len(raw) - size + 1, size)]


BOX_GREY = bytes(ord("x") if 40 <= v <= 90 else ord(".") for v in range(256))


def caption_box(frame):
    """(left, top, right, bottom) of a caption's box in a frame of notepad's
    white page, or None: the rows that hold a long run of the box's grey
    (black at 75% over white), and the columns of those runs; a band too
    thin to hold a line of text is no caption."""
    marks = frame.translate(BOX_GREY)
    rows, left, right = [], 1024, 0
    for y in range(768):
        runs = [m.span() for m in re.finditer(rb"x{40,}", marks[y * 1024:(y + 1) * 1024])]
        if runs:
            rows.append(y)
            left, right = min(left, runs[0][0]), max(right, runs[-1][1])
    return (left, rows[0], right, rows[-1] + 1) if rows and rows[-1] - rows[0] >= 30 else None


def rendered_box(text, work, y):
    """The box of a caption of `text` at `y` over a white page, as tools/play draws it."""
    from korvel_tools.captions import filter_script
    script = filter_script(work, [(0.0, 5.0, text, y)], [])
    frame = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                            "color=c=white:s=1024x768:d=1", "-vf", script.read_text() + ",format=gray",
                            "-frames:v", "1", "-f", "rawvideo", "-"], capture_output=True, check=True,
                           timeout=60).stdout
    return caption_box(frame)


def rows_meet(a, b):
    """Whether two rectangles (left, top, right, bottom) share a row."""
    return a[1] < b[3] and b[1] < a[3]


class Recordings(unittest.TestCase):
    def test_a_caption_keeps_clear_of_the_caret(self):
        from korvel_tools.captions import bottom_y
        from korvel_tools.trace_events import Key, read_trace
        work = e2e.scratch("tutorials_caret")
        script, video, trace = work / "caret.txt", work / "caret.mp4", work / "caret.trace"
        # notepad maximised: End with the caret on the first line, then Enter
        # down to the lines behind the caption's usual place, and Ctrl+End there.
        script.write_text(":(notepad.exe|1\n:=30\n]E\n:=1500\n:T\n:=30\n" + "]!" * 46 +
                          "\n:=1500\n:T\n:=30\n%]E\n:=1500\n:T\n")
        rc, out, err = run_play("--record", video, "--captions", "--trace", trace, script, timeout=240)
        self.assertEqual(rc, 0, err)
        keys = [e for e in read_trace(trace) if isinstance(e, Key)]
        self.assertEqual([(k.code, k.mods) for k in keys], [(35, "-")] + [(13, "-")] * 46 + [(35, "ctrl")], keys)
        high, low = keys[0].caret, keys[-1].caret
        self.assertTrue(high and low, keys)
        self.assertLess(high[3], 100, "End's caret is on notepad's first line")

        # The boxes as drawn at the usual place: Ctrl+End's would lie on the
        # caret's rows there (a caption is kept off the caret's rows wherever
        # the caret is across the screen).
        usual = {text: rendered_box(text, work, bottom_y(768)) for text in ("End", "Ctrl+End")}
        self.assertTrue(rows_meet(usual["Ctrl+End"], low), (usual, low))
        boxes = [caption_box(frame) for frame in gray_frames(video)]
        shown = [b for b in boxes if b]
        self.assertTrue(shown, "no caption in the video")

        def width(box):
            return box[2] - box[0]

        def like(box, text):
            return abs(width(box) - width(usual[text])) <= 4
        first = shown[:5]
        last = []
        while len(last) < len(shown) and like(shown[-1 - len(last)], "Ctrl+End"):
            last.append(shown[-1 - len(last)])
        # End, with the caret high, where a caption was before: at the bottom.
        for box in first:
            self.assertTrue(like(box, "End"), (box, usual))
            self.assertEqual(box[1:4:2], usual["End"][1:4:2], box)
        # Ctrl+End, with the caret behind the usual place: elsewhere, clear of the caret.
        self.assertGreaterEqual(len(last), 5, f"Ctrl+End is shown less than 0.6 s: {shown[-10:]}")
        for box in last:
            self.assertFalse(rows_meet(box, low), (box, low))
            self.assertNotEqual(box[1], usual["Ctrl+End"][1], box)


    def test_captions_name_the_keys_and_the_viewers_actions(self):
        work = e2e.scratch("tutorials_captions")
        script = work / "keys.txt"
        # Enter and Ctrl+End typed by the script, then a text panel that the
        # plan continues (its Continue shown where the closing panel is not).
        script.write_text(":(notepad.exe\n:=40\nab]!\n:=1500\n:T\n:=40\n%]E\n:=1500\n:T\n"
                          ":#S\nRead me.\n#\n:=1500\n:T\n")
        video = work / "keys.mp4"
        rc, out, err = run_play("--record", video, "--captions", "--read", "1.5", script, timeout=240)
        self.assertEqual(rc, 0, err)
        expected = ["Enter", "Ctrl+End", "Continue"]
        masks = {text: rendered_mask(text, work) for text in expected}
        for text, mask in masks.items():
            rows = {y for _, y in mask}
            self.assertGreaterEqual(max(rows) - min(rows) + 1, 20, f"{text!r} is drawn too small")
        seen = []  # the caption read in each frame that shows one, low on the screen or at the top
        for low, high in zip(gray_band(video), gray_band(video, top=TOP_BAND)):
            reads = [(likeness(mask, masks[t]), t) for mask in (text_mask(low), text_mask(high)) if len(mask) >= 30
                     for t in expected]
            best = max(reads, default=(0.0, None))
            # Low on the screen anything but a caption is a fault; at the top
            # the notepad's caption bar is there too.
            seen.append(best[1] if best[0] > 0.4 else "?" if len(text_mask(low)) >= 30 else None)
        shown = [t for i, t in enumerate(seen) if t and (i == 0 or seen[i - 1] != t)]
        self.assertEqual(shown, expected, seen)
        for text in expected:
            self.assertGreaterEqual(seen.count(text), 5, f"{text!r} is shown less than 0.6 s: {seen}")

    def test_idle_limit_shortens_the_stretches_without_change(self):
        work = e2e.scratch("tutorials_idle")
        script = work / "idle.txt"
        script.write_text(":(notepad.exe\n:=40\nab\n:=4000\n:T\n:T\n:=40\ncd\n")
        full, short = work / "full.mp4", work / "short.mp4"
        rc, _, err = run_play("--record", full, script, timeout=240)
        self.assertEqual(rc, 0, err)
        rc, _, err = run_play("--record", short, "--idle-limit", "1", script, timeout=240)
        self.assertEqual(rc, 0, err)
        self.assertGreater(video_seconds(full), 8.0)
        # The 8 s pause is cut to 1 s; the rest (notepad's start, the typing) stays.
        self.assertLess(video_seconds(short), video_seconds(full) - 5.5)
        self.assertGreater(video_seconds(short), 1.0)


if __name__ == "__main__":
    unittest.main()
