"""A tools/play run's life: its desktop taken, the capture started, the player launched and followed, ended from here when it must, and what it leaves (screenshot, snapshot, trace, video) kept."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import TYPE_CHECKING, Callable

from . import guide_run, workdir, xwin
from .cleanup import Cleanup
from .play_common import ERROR_CAPTION, say
from .play_desktop import RunDesktop
from .play_snapshot import Snapshot
from .trace import Progress
from .video import VIDEO_FAILED, VideoError, VideoRecorder

if TYPE_CHECKING:
    from .play_options import Options


def temp_dir() -> str:
    return os.environ.get("TMPDIR") or "/tmp"


def unused_name(folder: Path, stem: str, ext: str) -> Path:
    """FOLDER/STEM.EXT, or STEM-2.EXT and so on when a run that ended in the
    same second (another plan of --all-paths, say) has taken that name: the
    name is taken here by creating the file."""
    path = Path(folder) / f"{stem}{ext}"
    for n in range(1, 1000):
        path = Path(folder) / (f"{stem}{ext}" if n == 1 else f"{stem}-{n}{ext}")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666))
            return path
        except FileExistsError:
            continue
        except OSError:
            return path  # the screenshot then says why it cannot be written
    return path


def sweep_leftovers(shots: Path) -> None:
    """Removes the run folders and raw captures of runs that were killed
    outright (no clean-up): those whose pid no longer runs tools/play."""
    for path in [*Path(temp_dir()).glob("korvel-play.*.*"), *Path(shots).glob(".capture-*-*.mkv")]:
        name = path.name
        for prefix in ("korvel-play.", ".capture-"):
            if name.startswith(prefix):
                name = name[len(prefix):]
        pid = re.split(r"[.-]", name, maxsplit=1)[0]
        if not pid.isdigit():
            continue
        try:
            if b"play" in Path(f"/proc/{pid}/cmdline").read_bytes():
                continue  # its run goes on
        except OSError:
            pass
        if path.is_dir() and not path.is_symlink():
            shutil.rmtree(path, ignore_errors=True)
        else:
            path.unlink(missing_ok=True)


class Screen:
    """The run's screenshot under build/play, taken once; on a desktop of
    our own, the error box answered after it is photographed."""

    def __init__(self, shots: Path, script_name: str) -> None:
        self.shots = shots
        self.script_name = script_name
        self.shot: Path | None = None  # the screenshot saved
        self.taken = False  # tried: a failure is not tried again

    def screenshot(self) -> None:
        """Saves the desktop under build/play/; a failure is a warning, never
        the run's failure, and is not tried again."""
        self.taken = True
        stem = self.script_name.rsplit(".", 1)[0] if "." in self.script_name else self.script_name
        file = unused_name(self.shots, f"{stem}-{time.strftime('%Y%m%d-%H%M%S')}", ".png")
        why = xwin.screenshot_checked(file)
        if why is None:
            self.shot = file
        else:
            say(f"warning: the screenshot could not be saved to {file} "
                f"({why or 'no picture was written'}); the run itself is not affected")

    def answer_error_box(self) -> None:
        """On our own desktop nobody can answer the message box: once it
        shows, photograph it and press its OK."""
        deadline = time.monotonic() + 10
        while True:
            ids = xwin.search(ERROR_CAPTION)
            if ids:
                break
            if time.monotonic() > deadline:
                return
            time.sleep(0.1)
        time.sleep(0.5)  # the box paints itself
        self.screenshot()
        deadline = time.monotonic() + 20
        tries = 0
        while xwin.search(ERROR_CAPTION) and time.monotonic() < deadline:
            try:
                xwin.xdotool("windowfocus", ids[-1])
                if tries:
                    # A window that came in front after the box (a program
                    # the run launched, showing up late) keeps Wine's
                    # foreground and gets the keys, whatever has the X focus:
                    # a click on the box's caption brings it in front.
                    xwin.xdotool("mousemove", "--window", ids[-1], 40, 6, "click", "1")
            except xwin.XError:
                pass
            tries += 1
            if xwin.focused_title() == ERROR_CAPTION:
                try:
                    xwin.xdotool("key", "Return")
                except xwin.XError:
                    pass
            time.sleep(0.5)


# A run, its progress line and the player: reads the trace until its end.
Follow = Callable[["Run", Progress, "subprocess.Popen[bytes]"], None]


class Run:
    """One script played: `options` as the command line gave them, the
    script in its folder, the desktop kept `keep` s after, the player ended
    after `time_limit` s (0: no limit) on a desktop of our own; `follow`
    reads the player's trace as it plays."""

    def __init__(self, root: Path, options: "Options", script_dir: str, script_name: str, keep: int,
                 time_limit: int, follow: "Follow") -> None:
        self.root = root
        self.follow = follow  # reads the player's trace until its end (play_trace.py)
        self.options = options
        self.script_dir, self.script_name = script_dir, script_name
        self.time_limit = time_limit
        self.cleanup = Cleanup()
        self.place = RunDesktop(root, self.cleanup, keep)
        self.screen = Screen(root / "build" / "play", script_name)
        self.snapshot = Snapshot(root / "build" / "windows" / "kvsnap.exe", options.snapshot, options.expect)
        self.rc: int | None = None
        self.video: VideoRecorder | None = None
        self.capture_told = False
        self.trace = Path()  # the player's trace, in the run's folder
        self.process: subprocess.Popen[bytes] | None = None
        self.forced_rc: int | None = None  # the run was ended from here: no viewer, or the time limit
        self.deadline: float | None = None
        self.guide: guide_run.GuideRun | None = None  # --guide: the guide made as the run plays

    def check_capture(self, progress: Progress) -> None:
        """A capture that stopped is said as soon as it is seen, not only at
        the end of a long run."""
        if self.video and not self.capture_told and self.video.stopped():
            self.capture_told = True
            if progress.on_terminal and progress.line > 0:
                sys.stderr.write("\n")
            say("the capture of the desktop has stopped; the script plays on, the recording has failed")

    def end_player(self, rc: int) -> None:
        """Ends the player from here: the screenshot and the snapshot first,
        so that they show the screen as the run left it."""
        self.forced_rc = rc
        if self.place.own and not self.screen.taken:
            time.sleep(0.5)  # a panel that has just opened paints itself
            self.screen.screenshot()
        self.snapshot.take()
        assert self.process is not None
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def end_process(self) -> None:
        """At exit: a player still running (the run was interrupted) is
        ended, on a display as on our own desktop."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def start_video(self, run_dir: Path, dest: str) -> None:
        """--record: the capture runs from before the first step; one that
        cannot start ends the run with VIDEO_FAILED."""
        video = VideoRecorder(os.environ["DISPLAY"], xwin.display_size(), run_dir, dest, self.screen.shots,
                              say=say)
        self.video = video
        video.idle_limit = self.options.idle_limit
        self.cleanup.push(video.abandon)
        try:
            video.start()
        except VideoError as e:
            headline, log = e.args
            say(headline)
            sys.stderr.write(log)
            raise SystemExit(VIDEO_FAILED)

    def play(self) -> int:
        # The run's own small files (the player's trace, the tools' logs)
        # are kept off build/play: with that disk full the trace, which the
        # run is followed by, must still be written.  Their names carry our
        # pid: what a run killed outright left is removed by the next.
        sweep_leftovers(self.screen.shots)
        run_dir = Path(tempfile.mkdtemp(prefix=f"korvel-play.{os.getpid()}.", dir=temp_dir()))
        self.cleanup.push(shutil.rmtree, run_dir, ignore_errors=True)
        self.place.take()
        self.script_dir = workdir.play_folder(self.options.workdir, self.script_dir, self.script_name,
                                              self.place.own, run_dir, say)
        if self.options.guide:
            self.guide = guide_run.GuideRun(Path(self.options.guide), self.options.guide_lang or "en",
                                            os.path.join(self.script_dir, self.script_name), self.options.plan, say)
            self.cleanup.push(self.guide.stop)
            self.guide.start()
        if self.options.video:
            self.start_video(run_dir, self.options.video)

        progress = Progress(self.total_lines(), sys.stderr)
        self.trace = run_dir / "trace"
        self.trace.write_bytes(b"")
        env = dict(os.environ, KORVEL_TRACE=f"Z:{self.trace}")
        # Wine hands the command line on in the characters of the locale: in
        # one that is not UTF-8 a name in Cyrillic would reach the player as "???".
        charmap = subprocess.run(["locale", "charmap"], capture_output=True).stdout.decode().strip()
        if charmap != "UTF-8":
            env["LC_ALL"] = "C.UTF-8"
        player = self.root / "build" / "windows" / "korvel.exe"
        args = ["wine", str(player), self.script_name]
        if self.place.own and self.time_limit:
            # The limit is kept here, so that the screenshot comes before the
            # player is ended; timeout(1) stays behind it in case this hangs.
            args = ["timeout", "--kill-after=5", str(self.time_limit + 30)] + args
            self.deadline = time.monotonic() + self.time_limit
        progress.restart_clock()
        self.process = process = subprocess.Popen(args, cwd=self.script_dir, env=env, stdin=subprocess.DEVNULL)
        self.cleanup.push(self.end_process)
        self.follow(self, progress, process)
        code = process.wait()
        self.rc = code if code >= 0 else 128 - code
        if self.forced_rc is not None:
            self.rc = self.forced_rc
        self.place.outcome = self.rc
        say(f"the player ran for {progress.elapsed()} s, exit code {self.rc}")
        if self.rc in (124, 137):
            say(f"the run did not end within {self.time_limit} s and was stopped")

        if self.guide:
            self.guide.finish(self.rc)
        # The screenshot before the recording ends: its last frames show the same.
        if self.place.own and not self.screen.taken:
            self.screen.screenshot()
        self.snapshot.take()
        self.keep_trace()
        record_rc = self.video.finish() if self.video else 0
        if self.screen.shot:
            print(self.screen.shot, flush=True)
        expect_rc = self.snapshot.compare()
        # The player's own failure comes first, then a snapshot that differs;
        # the recording's is told above.
        return self.rc or expect_rc or record_rc

    def keep_trace(self) -> None:
        """--trace: a copy of the player's trace; one that cannot be written
        is a warning, the run itself is not affected."""
        if not self.options.trace:
            return
        try:
            shutil.copyfile(self.trace, self.options.trace)
        except OSError as e:
            say(f"warning: the trace could not be kept in {self.options.trace} ({e.strerror or e})")

    def total_lines(self) -> int:
        data = Path(self.script_dir, self.script_name).read_bytes()
        return data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)
