"""Recording the X display with ffmpeg: a lossless capture while playing, encoded at the end and checked with ffprobe."""

import errno
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable

from . import captions, idlecut, subtitles

FORMATS = ("mp4", "webm", "gif")
VIDEO_FAILED = 3  # the exit code of a run whose script ran but whose recording failed

ENCODERS = {
    "mp4": ["-c:v", "libx264", "-preset", "fast", "-crf", "20", "-pix_fmt", "yuv420p",
            "-movflags", "+faststart"],
    "webm": ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "0",
             "-crf", "34", "-row-mt", "1"],
    "gif": ["-vf", "fps=10,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse"],
}

# The raw capture reaches the disk as it is taken, so that a capture cut at
# any moment (ffmpeg killed, the machine gone) plays up to there: the
# encoder holds no frames back, every packet is written at once, and the
# Matroska clusters, which the muxer keeps in memory until they close, last
# at most 200 ms or 64 KiB.  Without this the file stayed empty for minutes.
CAPTURE_AS_IT_GOES = ["-tune", "zerolatency", "-flush_packets", "1",
                      "-cluster_time_limit", "200", "-cluster_size_limit", "65536"]


class VideoError(Exception):
    """The capture could not start: args are the headline and ffmpeg's log."""


def new_file(folder: str | os.PathLike[str], prefix: str, suffix: str) -> str:
    """Creates an empty file of a fresh name in `folder` and returns its
    path, as tempfile.mkstemp does, but with the mode that the umask leaves
    of 0666: the video that it becomes is the user's to share (mkstemp's
    0600 stayed with it through the rename).  OSError when it cannot."""
    for _ in range(100):
        path = os.path.join(folder, f"{prefix}{secrets.token_hex(4)}{suffix}")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666))
            return path
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "no free name", folder)


def extension(name: str | os.PathLike[str]) -> str:
    """What follows the name's last dot (the whole name without one)."""
    return str(name).rsplit(".", 1)[-1]


def video_is_whole(path: str | os.PathLike[str]) -> bool:
    """A video that opens, with a video stream and a duration, and nothing
    that ffprobe finds wrong on the way."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=codec_type:format=duration", "-of", "default=nw=1",
                             f"file:{path}"], stdin=subprocess.DEVNULL, capture_output=True)
    out = (result.stdout + result.stderr).decode("utf-8", "replace").rstrip("\n")
    m = re.fullmatch(r"codec_type=video\nduration=([0-9.]+)", out)
    try:
        return result.returncode == 0 and m is not None and float(m.group(1)) > 0
    except ValueError:
        return False


def duration(path: str | os.PathLike[str]) -> float:
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=nw=1:nk=1", f"file:{path}"], stdin=subprocess.DEVNULL,
                         capture_output=True).stdout.decode().strip()
    try:
        return float(out)
    except ValueError:
        return 0.0


class VideoRecorder:
    """ffmpeg grabbing `display` (with the cursor) into work_dir/raw.mkv
    during the run, then encoded to `dest` through a hidden file beside it
    that replaces dest only once ffprobe has found a whole video in it.
    After a failure dest is left as it was and the raw capture is kept in
    `keep_dir`.  `say` prints one message line."""

    def __init__(self, display: str, size: str, work_dir: str | os.PathLike[str], dest: str | os.PathLike[str],
                 keep_dir: str | os.PathLike[str], say: Callable[[str], None]) -> None:
        self.display, self.size = display, size
        self.work = Path(work_dir)
        self.raw: Path | None = None  # the raw capture, until it is encoded or kept
        self.dest = str(dest)
        self.keep_dir = Path(keep_dir)
        self.say = say
        self.process: subprocess.Popen[bytes] | None = None
        self.encoding: str | None = None  # the hidden file being encoded, until it has been checked
        self.first_frame: float | None = None  # time.monotonic() of the capture's first frame
        # (seconds on the capture's clock, text, the open panel's controls' y or
        # None, the caret's screen rectangle or None)
        self.captions: list[captions.Item] = []
        self.idle_limit: float | None = None  # seconds a stretch without change may last in the video
        self.lives: list[captions.PanelLife] = []  # the panels, as they opened and closed
        self.height = int(size.split("x")[1])
        self.cuts: list[tuple[float, float]] = []
        self.groups: list[captions.Group] = []

    def start(self, timeout: float = 10) -> None:
        """Starts the capture and returns once frames are being taken, so
        that the recording holds what comes next.  Raises VideoError.  The
        raw capture is large and goes to keep_dir, where it stays if the
        recording fails; its name carries our pid (see sweep_leftovers)."""
        progress, log = self.work / "progress", self.work / "capture.log"
        try:
            raw = new_file(self.keep_dir, f".capture-{os.getpid()}-", ".mkv")
        except OSError as e:
            raise VideoError(f"no room for the raw capture in {self.keep_dir} ({e.strerror})", "")
        self.raw = Path(raw)
        with open(log, "wb") as err:
            self.process = subprocess.Popen(
                ["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "1",
                 "-framerate", "25", "-video_size", self.size, "-i", self.display,
                 "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p",
                 *CAPTURE_AS_IT_GOES, "-progress", str(progress), "-y", f"file:{self.raw}"],
                stdin=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + timeout
        while not self._taking_frames(progress):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise VideoError(f"ffmpeg could not record {self.display}:",
                                 log.read_text(errors="replace"))
            time.sleep(0.1)
        # The capture's clock: how far it has come when it is first seen taking frames.
        taken = re.findall(r"^out_time_us=([0-9]+)", progress.read_text(errors="replace"), re.M)
        self.first_frame = time.monotonic() - (int(taken[-1]) / 1e6 if taken else 0.0)

    def clock(self) -> float:
        """Seconds since the capture's first frame."""
        return time.monotonic() - self.first_frame if self.first_frame else 0.0

    @staticmethod
    def _taking_frames(progress: Path) -> bool:
        try:
            return re.search(r"^frame=[1-9]", progress.read_text(errors="replace"), re.M) is not None
        except OSError:
            return False

    def stopped(self) -> bool:
        """The capture has ended before it was asked to."""
        return self.process is not None and self.process.poll() is not None

    def abandon(self) -> None:
        """At exit: the capture ended, a half-encoded file and a raw capture
        that was not kept removed."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.process = None
        if self.encoding:
            Path(self.encoding).unlink(missing_ok=True)
            self.encoding = None
        if self.raw:
            self.raw.unlink(missing_ok=True)
            self.raw = None

    def _last_lines(self, log: str | os.PathLike[str]) -> None:
        try:
            lines = Path(log).read_text(errors="replace").splitlines()[-5:]
        except OSError:
            return
        for line in lines:
            print(f"play:   {line}", file=sys.stderr)

    def _keep_raw_capture(self) -> None:
        if not self.raw or not self.raw.is_file() or self.raw.stat().st_size == 0:
            self.say("there is no raw capture to keep")
            return
        stem = os.path.basename(self.dest.rsplit(".", 1)[0])
        kept = self.keep_dir / f"{stem}-{time.strftime('%Y%m%d-%H%M%S')}-capture.mkv"
        try:
            shutil.move(self.raw, kept)
            self.raw = None
            self.say(f"the raw capture is kept at {kept}")
        except OSError:
            self.say("the raw capture could not be kept either")

    def _failed(self) -> int:
        if self.encoding:
            Path(self.encoding).unlink(missing_ok=True)
            self.encoding = None
        self._keep_raw_capture()
        return VIDEO_FAILED

    def _encoder(self, ext: str) -> tuple[list[str], list[str]]:
        """The encoder's extra inputs and its options: the cuts and the
        captions drawn first, the panels as chapters (not in a GIF).  A
        caption's time is never cut, so that each shows as long as it was
        meant to and none meets the next."""
        assert self.raw is not None
        self.groups = captions.caption_groups(self.captions, self.height, self.lives)
        if self.idle_limit is not None:
            keep = [(a, b) for a, b, _, _ in self.groups]
            self.cuts = idlecut.idle_cuts(self.raw, self.idle_limit, keep)
        script = captions.filter_script(self.work, self.groups, self.cuts)
        args = list(ENCODERS[ext])
        inputs: list[str] = []
        marks = subtitles.chapter_marks(self.lives, self.cuts)
        if marks and ext != "gif":
            meta = self.work / "chapters.txt"
            meta.write_text(subtitles.chapters(marks, self._video_end()), encoding="utf-8")
            inputs = ["-f", "ffmetadata", "-i", f"file:{meta}"]
            args = ["-map", "0:v", "-map_metadata", "1", "-map_chapters", "1"] + args
        if script is None:
            return inputs, args
        ours = script.read_text(encoding="utf-8")
        if "-vf" in args:
            at = args.index("-vf") + 1
            args[at] = ours + "," + args[at]
        else:
            args = ["-vf", ours] + args
        return inputs, args

    def _video_end(self) -> float:
        """The end of the final video on its own clock."""
        return captions.shifted(duration(self.raw), self.cuts) if self.raw else 0.0

    def write_subtitles(self) -> None:
        """The WebVTT file beside the video; one that cannot be written is a
        warning, the video stands."""
        path = subtitles.subtitles_path(self.dest)
        end = self._video_end()
        cues = subtitles.cues_of(self.groups, self.lives, self.cuts, end)
        try:
            Path(path).write_text(subtitles.webvtt(cues), encoding="utf-8")
        except OSError as e:
            self.say(f"warning: the subtitles could not be written to {path} ({e.strerror or e})")

    def finish(self) -> int:
        """Ends the capture and encodes it: 0 with the video in place and
        checked, or VIDEO_FAILED after saying what failed."""
        if not self.process:
            return 0
        asked = self.process.poll() is None
        if asked:
            self.process.send_signal(signal.SIGINT)
        code = self.process.wait()
        status = code if code >= 0 else 128 - code
        self.process = None
        capture_log = self.work / "capture.log"
        # Asked to stop, ffmpeg ends with 255 and says nothing.
        if not asked or status not in (0, 255) or capture_log.stat().st_size > 0:
            how = (f"ffmpeg exit status {status}" if status <= 128
                   else f"ffmpeg was killed by signal {status - 128}")
            if not asked:
                self.say(f"the capture of the desktop stopped during the run ({how}):")
            else:
                self.say(f"the capture of the desktop failed ({how}):")
            self._last_lines(capture_log)
            self.say(f"nothing was recorded to {self.dest}")
            return self._failed()

        ext = extension(self.dest)
        encode_log = self.work / "encode.log"
        status = 0
        try:
            self.encoding = new_file(os.path.dirname(self.dest), ".play-encoding-", f".{ext}")
        except OSError as e:
            encode_log.write_text(f"{e}\n")
            status = 1
        if status == 0:
            with open(encode_log, "wb") as err:
                inputs, args = self._encoder(ext)
                code = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", f"file:{self.raw}",
                                       *inputs, *args, "-y", f"file:{self.encoding}"],
                                      stdin=subprocess.DEVNULL, stderr=err).returncode
            status = code if code >= 0 else 128 - code
        # ffmpeg can end with 0 after a write failed ("No space left on
        # device" while writing the trailer): its messages count too.
        said = encode_log.stat().st_size > 0
        assert self.encoding is not None and self.raw is not None
        if status != 0 or said or not video_is_whole(self.encoding):
            if status > 128:
                self.say(f"the encoder was killed (signal {status - 128}) while writing {self.dest}")
            elif status != 0:
                self.say(f"the recording could not be written to {self.dest} (ffmpeg exit status {status}):")
            else:
                self.say(f"the recording could not be written to {self.dest}:")
            self._last_lines(encode_log)
            if not said and status == 0:
                print("play:   ffprobe finds no whole video in what was written", file=sys.stderr)
            return self._failed()
        try:
            os.replace(self.encoding, self.dest)
        except OSError as e:
            self.say(f"the recording could not be put in place at {self.dest}:")
            print(f"play:   {e}", file=sys.stderr)
            return self._failed()
        self.encoding = None
        self.write_subtitles()
        self.raw.unlink(missing_ok=True)
        self.raw = None
        self.say(f"recorded {self.dest} ({duration(self.dest):.1f} s)")
        return 0
