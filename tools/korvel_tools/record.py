"""Recording the X display with ffmpeg: a lossless capture while playing, encoded at the end by the name's extension."""

import os
import re
import signal
import subprocess
import time
from pathlib import Path

FORMATS = ("mp4", "webm", "gif")

ENCODERS = {
    "mp4": ["-c:v", "libx264", "-preset", "fast", "-crf", "20", "-pix_fmt", "yuv420p",
            "-movflags", "+faststart"],
    "webm": ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "0",
             "-crf", "34", "-row-mt", "1"],
    "gif": ["-vf", "fps=10,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse"],
}


class RecordError(Exception):
    """ffmpeg could not record or encode; the message says why."""


def extension(name):
    return str(name).rsplit(".", 1)[-1] if "." in str(name) else ""


class Recorder:
    """ffmpeg grabbing `display` (with the cursor) into work_dir/raw.mkv."""

    def __init__(self, display, size, work_dir, env=None):
        self.display = display
        self.size = size
        self.work = Path(work_dir)
        self.raw = self.work / "raw.mkv"
        self.env = env
        self.process = None

    def start(self, timeout=10):
        """Starts the capture and returns once frames are being taken, so
        that the recording holds what comes next.  Raises RecordError."""
        progress, log = self.work / "progress", self.work / "ffmpeg.log"
        with open(log, "wb") as err:
            self.process = subprocess.Popen(
                ["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "1",
                 "-framerate", "25", "-video_size", self.size, "-i", self.display,
                 "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv444p",
                 "-progress", str(progress), "-y", str(self.raw)],
                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + timeout
        while not self._taking_frames(progress):
            if self.process.poll() is not None or time.monotonic() > deadline:
                said = log.read_text(errors="replace")
                self.kill()
                raise RecordError(f"ffmpeg could not record {self.display}:\n{said}")
            time.sleep(0.1)

    @staticmethod
    def _taking_frames(progress):
        try:
            return re.search(r"^frame=[1-9]", progress.read_text(errors="replace"), re.M)
        except OSError:
            return None

    def stop(self):
        """Ends the capture (ffmpeg finishes its file on SIGINT)."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.kill()
        self.process = None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None

    def encode(self, dest):
        """Writes the capture to dest in the format its extension names.
        Raises RecordError when ffmpeg fails."""
        ext = extension(dest)
        if ext not in ENCODERS:
            raise RecordError(f"no format for {dest}")
        rc = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(self.raw),
                             *ENCODERS[ext], "-y", str(dest)], env=self.env,
                            stdin=subprocess.DEVNULL).returncode
        if rc != 0:
            raise RecordError(f"the recording could not be written to {dest}")
        if not os.path.isfile(dest):
            raise RecordError(f"the recording could not be written to {dest}")
