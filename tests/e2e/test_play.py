"""tools/play as a user runs it, with DISPLAY unset: its command line,
settings and names, refused before any desktop starts, a failing script
(the message on stderr, the box in the screenshot, exit 1), two runs at
once, names with a blank, a "%" and in Cyrillic, progress lines, a
recording checked with ffprobe, recordings that fail (a full disk, a
capture that dies), a screenshot that cannot be saved, and the desktops
kept between runs.  Also tools/wine-desktop's view of a prefix's
processes.

tools/play's runs here take their desktops from a pool of this file's own
(KORVEL_DESKTOPS), so that what a desktop keeps is seen without the runs
of other files beside it; its template is the checkout's pool's."""

import fcntl
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.play_cmd import PLAY, play_env, run_play, shot_path, start_play  # noqa: E402
from korvel_tools.procs import Procs  # noqa: E402

DESKTOP = e2e.ROOT / "tools" / "wine-desktop"
POOL = e2e.PLAY_POOL  # the desktops of this file's tools/play runs


def slots():
    """The folders of the pool's slots that exist."""
    return sorted(p for p in POOL.iterdir() if p.name.isdigit()) if POOL.is_dir() else []


def desktop_programs():
    """The programs running on tools/play's desktops (empty when they are
    down), as the base names that tools/wine-desktop pids reports."""
    programs = []
    for slot in slots():
        out = subprocess.run([str(DESKTOP), "pids", str(slot)], capture_output=True, check=True,
                             timeout=60).stdout.decode()
        programs += [re.split(r"[\\/]", line.split(" ", 2)[1])[-1].lower() for line in out.splitlines()]
    return programs


def xvfb_pids():
    """{slot's folder: pid} of the desktops whose Xvfb runs."""
    found = {}
    for slot in slots():
        try:
            pid = int((slot / "xvfb.pid").read_text())
            if b"Xvfb" in Path(f"/proc/{pid}/cmdline").read_bytes():
                found[slot] = pid
        except (OSError, ValueError):
            pass
    return found


def mount_small(test, folder, size, read_only=False):
    """A tmpfs of `size` on folder (made if missing) until the test ends:
    a disk that fills up, or one that cannot be written."""
    folder.mkdir(parents=True, exist_ok=True)
    options = f"size={size}" + (",ro" if read_only else "")
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)],
                            capture_output=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"cannot mount a tmpfs on {folder} (the tests run as root): "
                             f"{result.stderr.decode()}")
    test.addCleanup(subprocess.run, ["umount", "-l", str(folder)], capture_output=True, timeout=30)


def video_info(path):
    """ffprobe's codec_type, width, height and duration of a video's first stream."""
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=codec_type,width,height:format=duration", "-of", "default=nw=1", str(path)],
        capture_output=True, check=True, timeout=60).stdout.decode()
    return dict(re.findall(r"(\w+)=([\w.]+)", probe))


def frame_count(path):
    """The frames ffprobe decodes from a video's first stream."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                            f"file:{path}"], capture_output=True, check=True, timeout=120).stdout.decode()
    return int(probe.strip())


SHOTS = e2e.ROOT / "build" / "play"  # where tools/play saves its screenshots
shots_before = None  # what was there before the tests: a user's, kept


def setUpModule():
    global shots_before
    shots_before = set(SHOTS.iterdir()) if SHOTS.is_dir() else None


def tearDownModule():
    # A kept desktop would outlast the tests by minutes.
    subprocess.run([str(PLAY), "--stop"], env=play_env(), capture_output=True, timeout=120)
    # The screenshots of the tests' runs go with them.
    if SHOTS.is_dir():
        for path in set(SHOTS.iterdir()) - (shots_before or set()):
            if path.is_file() or path.is_symlink():
                path.unlink()
        if shots_before is None and not any(SHOTS.iterdir()):
            SHOTS.rmdir()


def magick(*args):
    return subprocess.run(["convert", *map(str, args)], capture_output=True, check=True,
                          timeout=60).stdout.decode().strip()


def mean_brightness(png):
    return float(magick(png, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"))


def red_pixels(png, crop):
    """Pixels of the stop icon's red within crop (WxH+X+Y)."""
    return int(magick(png, "-crop", crop, "+repage", "-fx", "r>0.7 && g<0.35 && b<0.35 ? 1 : 0",
                      "-format", "%[fx:mean*w*h]", "info:").split(".")[0])


class CommandLine(unittest.TestCase):
    """Answered before anything is installed, built or started."""

    def test_help_and_wrong_command_lines(self):
        rc, out, err = run_play("--help", timeout=30)
        self.assertEqual(rc, 0)
        self.assertIn("usage: tools/play [OPTIONS] [SCRIPT]", out)
        self.assertEqual(err, "")
        self.assertEqual(run_play("-h", timeout=30)[:2], (0, out))

        work = e2e.scratch("play_cmdline")
        ok = work / "ok.txt"
        ok.write_text("ok")
        (work / "video.mp4").mkdir()
        read_only = work / "read-only"
        mount_small(self, read_only, "64k", read_only=True)
        # Names the player could not open, or would open as something else.
        unplayable = {
            "a:b.txt": "cannot hold any of < > : | ? * \\",
            "what?.txt": "cannot hold any of < > : | ? * \\",
            "back\\slash.txt": "cannot hold any of < > : | ? * \\",
            "tab\there.txt": "cannot hold a tab, a line feed",
            'say "hi".txt': "cannot hold a double quote",
            "dotted.": "cannot end in a dot or a blank",
            "con.txt": '"con.txt" names the device con on Windows',
            "Nul .md": '"Nul .md" names the device Nul on Windows',
            "LPT1": '"LPT1" names the device LPT1 on Windows',
        }
        for name in unplayable:
            (work / name).write_text("ok")
        bad_pattern = work / "bad.snap"
        bad_pattern.write_text("window x\n~  \\| (unclosed\n")
        not_utf8 = os.fsencode(work) + b"/caf\xe9.txt"
        open(not_utf8, "w").close()
        seconds = "must be a whole number of seconds (0 to 999999999), not"
        cases = [
            (("--bogus",), {}, "unknown option --bogus"),
            ((work / "nodir" / "x.txt",), {}, f'no folder "{work / "nodir"}"'),
            ((work / "missing.txt",), {}, f'no script "{work / "missing.txt"}"'),
            ((work,), {}, f'"{work}" is a folder, not a script file'),
            ((f"{work}/",), {}, f'"{work}/" is a folder, not a script file'),
            (("--record",), {}, "--record needs a file name"),
            (("--record", work / "x.avi", ok), {}, "must end in .mp4, .webm or .gif"),
            (("a.txt", "b.txt"), {}, "one script at a time"),
            # Recordings to places that cannot be written.
            (("--record", read_only / "x.mp4", ok), {},
             f'cannot write into "{read_only}" (Read-only file system)'),
            (("--record", "/proc/x.webm", ok), {}, 'cannot write into "/proc"'),
            (("--record", ok / "x.gif", ok), {}, f'no folder "{ok}" for the recording'),
            (("--record", work / "video.mp4", ok), {}, "video.mp4 is a folder: name the video file"),
            # The viewer's plan and the tutorial's checks (the grammar's own
            # cases are in tests/author/viewer-options.cases).
            (("--choose", "1,", ok), {}, "--choose takes item numbers 0 to 9 separated by commas"),
            (("--read", "soon", ok), {}, "--read takes the seconds a panel stays in view"),
            (("--captions", ok), {}, "--captions and --idle-limit shape the video: they need --record FILE"),
            (("--record", work / "x.mp4", "--idle-limit", "0", ok), {}, "--idle-limit takes the seconds"),
            (("--expect", work / "none.snap", ok), {}, f"--expect {work / 'none.snap'}: no such file"),
            (("--all-paths", "--choose", "2", ok), {}, "--all-paths makes the menu choices itself"),
            (("--all-paths", "--workdir", work, ok), {}, "--trace or --workdir with it"),
            (("--expect", bad_pattern, ok), {}, f"--expect {bad_pattern}:2: the pattern is no regular expression"),
            (("--workdir", work / "nowhere", ok), {}, f"--workdir {work / 'nowhere'}: no such folder"),
            # Settings.
            ((ok,), {"KORVEL_PLAY_TIMEOUT": "abc"}, f'KORVEL_PLAY_TIMEOUT {seconds} "abc"'),
            ((ok,), {"KORVEL_PLAY_TIMEOUT": "1.5"}, f'KORVEL_PLAY_TIMEOUT {seconds} "1.5"'),
            ((ok,), {"KORVEL_PLAY_TIMEOUT": " 30"}, f'KORVEL_PLAY_TIMEOUT {seconds} " 30"'),
            ((ok,), {"KORVEL_PLAY_KEEP": "-1"}, f'KORVEL_PLAY_KEEP {seconds} "-1"'),
            ((ok,), {"KORVEL_PLAY_KEEP": "9" * 12}, f'KORVEL_PLAY_KEEP {seconds} "{"9" * 12}"'),
            ((not_utf8,), {}, "is not valid UTF-8: the player could not open it"),
        ] + [((work / name,), {}, message) for name, message in unplayable.items()]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                rc, out, err = run_play(*args, timeout=30, **env)
                self.assertEqual(rc, 2)
                self.assertIn(message, err)
                self.assertNotIn("dirname", err)
                self.assertEqual(out, "", "no desktop started, no screenshot")


class Runs(unittest.TestCase):
    def test_error_is_reported_shown_answered_and_fails_the_run(self):
        work = e2e.scratch("play_error")
        (work / "bad.txt").write_text(":(notepad.exe\nab\n:GNowhere\n")
        rc, out, err = run_play(work / "bad.txt")
        self.assertEqual(rc, 1, err)
        self.assertIn("korvel: bad.txt:3: Can't find label: <:LNowhere>", err)
        # Progress, as plain lines since stderr is no terminal.
        for n in (1, 2, 3):
            self.assertRegex(err, rf"play: line {n} of 3, [0-9.]+ s\n")
        shot = shot_path(out)
        # The message box's stop icon, in the middle of the screen.
        self.assertGreater(red_pixels(shot, "400x300+312+234"), 100, f"no message box in {shot}")

    def test_script_that_ends_well_and_a_name_with_a_blank(self):
        work = e2e.scratch("play_blank")
        (work / "my demo.txt").write_text(":(notepad.exe\n:=100\nhello\n")
        # stderr on a terminal: the progress is one line that updates itself.
        master, slave = pty.openpty()
        process = subprocess.Popen([str(PLAY), str(work / "my demo.txt")], env=play_env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        terminal = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closed with the last writer
                break
            if not chunk:
                break
            terminal += chunk
        os.close(master)
        out = process.communicate(timeout=180)[0].decode()
        rc, err = process.returncode, terminal.decode("utf-8", "replace")
        self.assertEqual(rc, 0, err)
        self.assertNotIn("korvel:", err)
        self.assertIn("\r\x1b[Kplay: line 3 of 3, ", err)
        self.assertNotRegex(err, r"play: line \d+ of 3, [\d.]+ s\r?\n\S*play: line", "plain lines on a terminal")
        shot = shot_path(out)
        self.assertTrue(shot.name.startswith("my demo-"), shot)
        self.assertEqual(red_pixels(shot, "400x300+312+234"), 0, "an error box on a good run")

    def test_names_with_a_percent_sign_and_in_cyrillic_play(self):
        # "%d" means something to ImageMagick, Cyrillic to the Windows side
        # (and, in a locale that is not UTF-8, to Wine's command line).
        work = e2e.scratch("play_names")
        cases = [("50%d off.txt", {}), ("Демо.txt", {}), ("Демо.txt", {"LC_ALL": "C"})]
        for name, extra in cases:
            with self.subTest(name=name, **extra):
                (work / name).write_text(":(notepad.exe\n:=20\nnamed]!\n", encoding="utf-8")
                rc, out, err = run_play(work / name, **extra)
                self.assertEqual(rc, 0, err)
                self.assertNotIn("korvel:", err)
                self.assertIn("play: line 3 of 3, ", err)
                shot = shot_path(out)
                self.assertTrue(shot.is_file(), f"the printed screenshot {shot} does not exist")
                self.assertTrue(shot.name.startswith(name[:-len(".txt")] + "-"), shot)
                self.assertGreater(mean_brightness(shot), 0.3, "no notepad in the screenshot")

    def test_a_screenshot_that_cannot_be_saved_is_only_a_warning(self):
        # build/play on a disk that is full at once: the run's trace fits,
        # the screenshot does not.  The exit code stays the player's, for
        # a run that ended well and for one that failed (whose screenshot
        # is taken while the message box shows).
        work = e2e.scratch("play_full_shots")
        shots = e2e.ROOT / "build" / "play"
        mount_small(self, shots, "4k")
        cases = [("ends well", ":(notepad.exe\n:=20\nshot]!\n", 0),
                 ("fails", ":(notepad.exe\nab\n:GNowhere\n", 1)]
        for what, script, code in cases:
            with self.subTest(what):
                (work / "s.txt").write_text(script)
                rc, out, err = run_play(work / "s.txt")
                self.assertEqual(rc, code, err)
                self.assertEqual(out, "", "a screenshot path is printed")
                warnings = re.findall(r"play: warning: the screenshot could not be saved to (\S+) "
                                      r"\(No space left on device\); the run itself is not affected", err)
                self.assertEqual(len(warnings), 1, err)
                self.assertEqual(os.listdir(shots), [], "a half screenshot or the run's files are left")

    def test_two_runs_at_once_play_side_by_side_on_desktops_of_their_own(self):
        work = e2e.scratch("play_twice")
        script = work / "s.txt"
        script.write_text(":(notepad.exe\n:=150\nsome text to type]!\n")
        first = start_play(script)
        second = start_play(script)
        try:
            # Both players at once, each on a desktop of its own.
            e2e.poll(lambda: desktop_programs().count("korvel.exe") == 2, 60, "two players at once")
            self.assertEqual(len(xvfb_pids()), 2, "not two desktops")
        finally:
            results = []
            for process in (first, second):
                out, err = process.communicate(timeout=240)
                results.append((process.returncode, out.decode(), err.decode()))
        shots = set()
        for rc, out, err in results:
            self.assertEqual(rc, 0, err)
            self.assertNotIn("waiting", err)
            self.assertGreater(mean_brightness(shot_path(out)), 0.6, "no notepad in the screenshot")
            shots.add(shot_path(out))
        self.assertEqual(len(shots), 2, "both runs wrote one screenshot")

    def test_recording(self):
        work = e2e.scratch("play_record")
        script = work / "rec.txt"
        script.write_text(":(notepad.exe|1\n:=40\nRecorded text.]!\n:=1500\n:T\n")
        # The video's mode follows the umask, as any file the user makes.
        for ext, umask, mode in (("mp4", 0o022, 0o644), ("webm", 0o002, 0o664), ("gif", 0o077, 0o600)):
            with self.subTest(ext):
                movie = work / f"rec.{ext}"
                rc, out, err = run_play("--record", movie, script, timeout=300, umask=umask)
                self.assertEqual(rc, 0, err)
                self.assertRegex(err, rf"play: recorded {re.escape(str(movie))} \([\d.]+ s\)\n")
                self.assertEqual(oct(movie.stat().st_mode & 0o777), oct(mode), f"under umask {umask:03o}")
                self.assertEqual([f for f in os.listdir(work) if f.startswith(".")], [],
                                 "files are left beside the recording")
                info = video_info(movie)
                self.assertEqual((info["width"], info["height"]), ("1024", "768"))
                # Launch, typing and the pause of 1.5 s: well over two seconds.
                self.assertGreater(float(info["duration"]), 2.0)
                self.assertLess(float(info["duration"]), 60.0)
                # A frame near the end shows what the final screenshot shows.
                frame = work / f"last-{ext}.png"
                subprocess.run(["ffmpeg", "-v", "error", "-sseof", "-0.3", "-i", str(movie),
                                "-frames:v", "1", "-y", str(frame)], check=True, timeout=60)
                error = subprocess.run(["compare", "-metric", "RMSE", str(frame), str(shot_path(out)),
                                        "null:"], capture_output=True, timeout=60).stderr.decode()
                rmse = float(re.search(r"\(([\d.e-]+)\)", error).group(1))
                self.assertLess(rmse, 0.08, f"the last frame differs from the screenshot: {error}")
                # And it is not the empty desktop: notepad is maximised.
                self.assertGreater(mean_brightness(frame), 0.6)


class FailedRecordings(unittest.TestCase):
    """A recording that cannot be made fails the run with 3, says what
    failed, leaves the video as it was, and keeps the raw capture."""

    SCRIPT = ":(notepad.exe|1\n:=40\nRecorded text that needs more room than there is.]!\n:=1500\n:T\n"

    def kept_capture(self, err):
        found = re.search(r"play: the raw capture is kept at (.*-capture\.mkv)\n", err)
        self.assertIsNotNone(found, err)
        kept = Path(found.group(1))
        self.addCleanup(kept.unlink, missing_ok=True)
        self.assertEqual(kept.parent, e2e.ROOT / "build" / "play")
        return kept

    def test_a_recording_onto_a_full_disk(self):
        work = e2e.scratch("play_record_full")
        (work / "rec.txt").write_text(self.SCRIPT)
        disk = work / "disk"
        mount_small(self, disk, "16k")  # room for a few frames of video
        movie = disk / "rec.webm"
        movie.write_bytes(b"an older video")
        rc, out, err = run_play("--record", movie, work / "rec.txt", timeout=300)
        self.assertEqual(rc, 3, err)
        self.assertIn("play: the player ran for ", err)
        self.assertIn(f"play: the recording could not be written to {movie}", err)
        self.assertIn("No space left on device", err)
        self.assertNotIn("play: recorded", err)
        self.assertEqual(movie.read_bytes(), b"an older video", "the older video is lost")
        self.assertEqual(os.listdir(disk), ["rec.webm"], "a half-written video is left")
        kept = self.kept_capture(err)
        self.assertEqual(video_info(kept)["codec_type"], "video")
        self.assertTrue(shot_path(out).is_file(), "the screenshot is lost with the recording")

    def test_a_capture_that_dies_during_the_run(self):
        work = e2e.scratch("play_record_dies")
        (work / "rec.txt").write_text(":(notepad.exe|1\n:=40\nabc]!\n:=3000\nxyz\n")
        movie = work / "rec.mp4"
        process = start_play("--record", movie, work / "rec.txt")
        early = wait_for_line(process, 5)  # 3 s after the pace was set, 9 s to go
        capture = subprocess.run(["pgrep", "-P", str(process.pid), "ffmpeg"], capture_output=True,
                                 timeout=30).stdout.split()
        self.assertEqual(len(capture), 1, "no capture running beside the player")
        os.kill(int(capture[0]), signal.SIGKILL)
        out, rest = process.communicate(timeout=180)
        err = (early + rest).decode("utf-8", "replace")
        self.assertEqual(process.returncode, 3, err)
        # Told while the script still plays, and again at the end.
        self.assertRegex(err, r"the capture of the desktop has stopped; the script plays on.*\n"
                              r"(.*\n)*play: the player ran for ")
        self.assertIn("play: the capture of the desktop stopped during the run "
                      "(ffmpeg was killed by signal 9)", err)
        self.assertNotIn("play: recorded", err)
        # The capture was written as it went: what it took until it was
        # killed (the launch, the typing and 3 s of the slow pace) decodes.
        kept = self.kept_capture(err)
        decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", f"file:{kept}", "-f", "null", "-"],
                                 capture_output=True, timeout=120)
        self.assertEqual((decoded.returncode, decoded.stderr.decode()), (0, ""), "the kept capture is broken")
        self.assertGreaterEqual(frame_count(kept), 50, "the kept capture holds less than 2 s")
        self.assertFalse(movie.exists())
        self.assertEqual(os.listdir(work), ["rec.txt"])


    def test_an_encoder_that_is_killed(self):
        work = e2e.scratch("play_record_encoder")
        (work / "rec.txt").write_text(":(notepad.exe|1\n:=40\nabc]!\n:=4000\n:T\n")
        movie = work / "rec.gif"  # two passes over every frame: the slowest to encode
        process = start_play("--record", movie, work / "rec.txt")
        early = wait_for_line(process, 5)
        deadline, encoder = time.monotonic() + 120, None
        while encoder is None and process.poll() is None and time.monotonic() < deadline:
            for pid in subprocess.run(["pgrep", "-P", str(process.pid), "ffmpeg"], capture_output=True,
                                      timeout=30).stdout.split():
                try:
                    if b".play-encoding-" in Path(f"/proc/{int(pid)}/cmdline").read_bytes():
                        encoder = int(pid)
                except OSError:
                    pass
            time.sleep(0.01)
        self.assertIsNotNone(encoder, "the encoder was not seen running")
        os.kill(encoder, signal.SIGKILL)
        out, rest = process.communicate(timeout=180)
        err = (early + rest).decode("utf-8", "replace")
        self.assertEqual(process.returncode, 3, err)
        self.assertIn(f"play: the encoder was killed (signal 9) while writing {movie}", err)
        self.assertNotIn("play: recorded", err)
        self.assertEqual(os.listdir(work), ["rec.txt"], "a half-written video is left")
        kept = self.kept_capture(err)
        self.assertEqual(video_info(kept)["codec_type"], "video")


def session_pids(sid):
    """The live processes of session `sid`."""
    procs = Procs()
    return [pid for pid in procs.pids() if procs.alive(pid) and (procs.stat(pid) or [None] * 4)[3] == str(sid)]


def alive(pid):
    return Procs().alive(pid)


class HangUp(unittest.TestCase):
    def test_a_closed_terminal_ends_everything_the_run_started(self):
        # tools/play in a session of its own on a terminal (a pty), as from
        # a terminal window; the window closes (the pty's master) while it
        # records: the kernel sends SIGHUP to tools/play alone.
        work = e2e.scratch("play_hangup")
        (work / "rec.txt").write_text(":(notepad.exe|1\n:=40\nabc]!\n:=20000\nslow typing\n")
        movie = work / "rec.mp4"
        movie.write_bytes(b"an older video")
        run_play("--stop", timeout=60)  # the run's desktop is then the only one
        kept = set(xvfb_pids().values())
        master, slave = pty.openpty()

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        process = subprocess.Popen([str(PLAY), "--record", str(movie), str(work / "rec.txt")], env=play_env(),
                                   stdin=slave, stdout=slave, stderr=slave, preexec_fn=own_terminal)
        os.close(slave)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        shown, deadline = b"", time.monotonic() + 120
        while b"play: line 5 of 5" not in shown:
            self.assertLess(time.monotonic(), deadline, f"the run did not reach line 5: {shown!r}")
            if select.select([master], [], [], 1)[0]:
                shown += os.read(master, 4096)
        ours = session_pids(process.pid)
        names = {Procs().comm(pid) for pid in ours}
        self.assertIn("ffmpeg", names, "no capture running")
        self.assertIn("korvel.exe", desktop_programs(), "no player running")
        display = set(xvfb_pids().values()) - kept
        self.assertEqual(len(display), 1, "not one desktop for the run")
        display = display.pop()

        os.close(master)  # the terminal window closes
        process.wait(timeout=60)
        e2e.poll(lambda: not session_pids(process.pid), 30, "the run's own processes to end")
        e2e.poll(lambda: not desktop_programs(), 30, "the desktops' Wine processes to end")
        e2e.poll(lambda: not alive(display), 30, "the Xvfb to end")
        self.assertEqual([pid for pid in ours if alive(pid)], [])
        self.assertEqual(movie.read_bytes(), b"an older video", "the older video is lost")
        self.assertEqual(sorted(os.listdir(work)), ["rec.mp4", "rec.txt"], "files are left beside the video")
        self.assertEqual(list(SHOTS.glob(f".capture-{process.pid}-*")), [], "the raw capture is left")


class KeptDesktop(unittest.TestCase):
    """The desktop outlives a run that ended by itself, without what the run
    left on it, for the next run to use; other runs stop it."""

    SCRIPT = ":(notepad.exe\n:=20\nkept]!\n"  # notepad stays open at the end

    def setUp(self):
        self.work = e2e.scratch("play_kept")
        self.script = self.work / "kept.txt"
        self.script.write_text(self.SCRIPT)
        run_play("--stop", timeout=60)  # what the earlier tests kept

    def assertStopped(self):
        self.assertEqual(xvfb_pids(), {}, "an Xvfb is still there")
        self.assertEqual(desktop_programs(), [], "processes of the prefix are left")

    def test_the_next_run_plays_on_the_kept_desktop(self):
        rc, _, err = run_play(self.script)
        self.assertEqual(rc, 0, err)
        display = xvfb_pids()
        self.assertEqual(len(display), 1, "the desktop was not kept")
        programs = desktop_programs()
        self.assertIn("explorer.exe", programs)
        self.assertNotIn("notepad.exe", programs, "the run's notepad is still open")
        self.assertNotIn("korvel.exe", programs)

        rc, out, err = run_play(self.script)
        self.assertEqual(rc, 0, err)
        self.assertEqual(xvfb_pids(), display, "a new desktop was started")
        self.assertNotIn("already running", err)
        self.assertGreater(mean_brightness(shot_path(out)), 0.6, "no notepad on the second run")

        rc, _, err = run_play("--stop", timeout=60)
        self.assertEqual(rc, 0, err)
        self.assertIn(f"play: stopped the desktop at {list(display)[0]}\n", err)
        self.assertStopped()
        rc, _, err = run_play("--stop", timeout=60)
        self.assertIn("no desktop was running", err)

    def test_the_kept_desktop_goes_when_its_time_is_up(self):
        rc, _, err = run_play(self.script, KORVEL_PLAY_KEEP="2")
        self.assertEqual(rc, 0, err)
        self.assertEqual(len(xvfb_pids()), 1)
        e2e.poll(lambda: not xvfb_pids() and not desktop_programs(), 30,
                 "the kept desktop to stop after 2 s")

    def test_runs_that_do_not_keep_it(self):
        # Asked not to keep it; and a run that timed out, whatever it left.
        cases = [
            ("keep 0", {"KORVEL_PLAY_KEEP": "0"}, self.SCRIPT, 0),
            ("timed out", {"KORVEL_PLAY_TIMEOUT": "4"}, ":(notepad.exe\n:=60000\nab\n", 124),
        ]
        for what, extra, script, code in cases:
            with self.subTest(what):
                self.script.write_text(script)
                rc, _, err = run_play(self.script, **extra)
                self.assertEqual(rc, code, err)
                self.assertStopped()

    def test_a_run_killed_outright_leaves_nothing_for_the_next(self):
        # tools/play itself killed: no tidying, the player goes on typing
        # into its notepad.  The next run ends both before it plays.
        self.script.write_text(":(notepad.exe\n:=100\n" + "a" * 300 + "\n")
        first = start_play(self.script)
        wait_for_line(first, 3)
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=30)
        first.stdout.close()
        first.stderr.close()
        self.assertEqual(desktop_programs().count("korvel.exe"), 1, "the first player has gone")

        self.script.write_text(":=3000\n:T\n")  # a pause to look at the desktop during
        second = start_play(self.script)
        wait_for_line(second, 1)
        programs = desktop_programs()
        self.assertEqual(programs.count("korvel.exe"), 1, programs)
        self.assertNotIn("notepad.exe", programs)
        out, err = second.communicate(timeout=120)
        self.assertEqual(second.returncode, 0, err)
        self.assertEqual(list(Path(tempfile.gettempdir()).glob(f"korvel-play.{first.pid}.*")), [],
                         "the first run's own files are left")


def wait_for_line(process, n, timeout=60):
    """Reads the run's progress on stderr until it reaches line n; returns
    what it read."""
    deadline, err = time.monotonic() + timeout, b""
    while f"play: line {n} of ".encode() not in err:
        if time.monotonic() > deadline:
            raise AssertionError(f"the run did not reach line {n}: {err!r}")
        err += process.stderr.read1(4096)
    return err


class DesktopProcesses(unittest.TestCase):
    def setUp(self):
        e2e.check_setup()

    def test_only_wine_programs_count_with_the_prefix_exported(self):
        env = e2e.wine_env()  # WINEPREFIX exported, as after ". env"
        result = subprocess.run(["bash", "-c", f'"{DESKTOP}" pids "$WINEPREFIX"'], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        pids = [int(line.split()[0]) for line in result.stdout.decode().splitlines()]
        self.assertTrue(pids, "the running desktop has processes")
        for pid in pids:
            try:
                exe = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
            except FileNotFoundError:
                continue  # ended meanwhile
            self.assertTrue(exe.startswith("wine"), f"pid {pid} runs {exe}")
        self.assertIn("wineserver", result.stdout.decode())


if __name__ == "__main__":
    unittest.main()
