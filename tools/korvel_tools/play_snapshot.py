"""tools/play's --snapshot and --expect: what the run's windows show, taken with kvsnap.exe on the run's desktop, written and compared."""

import subprocess
import sys
from pathlib import Path

from . import snapshot_match
from .play_common import say


class Snapshot:
    """The windows the run launched or found and the focus at an error, as
    the trace names them; what they show, taken once (at the end, at the
    failure or before the player is ended from here)."""

    def __init__(self, helper: Path, file: str | None, expect: str | None) -> None:
        self.helper = helper  # kvsnap.exe
        self.file, self.expect = file, expect
        self.windows: list[str] = []
        self.focus: str | None = None
        self.text: str | None = None  # what the windows showed

    def take(self) -> None:
        """Reads the windows through kvsnap.exe, if a snapshot is asked for
        and none has been taken yet."""
        if self.text is not None or not (self.file or self.expect):
            return
        try:
            focus = ["--focus", self.focus] if self.focus else []
            result = subprocess.run(["wine", str(self.helper), *focus, *self.windows], capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=60)
        except subprocess.TimeoutExpired:
            say("warning: the snapshot could not be taken: kvsnap.exe did not end within 60 s")
            self.text = ""
            return
        if result.returncode != 0:
            say(f"warning: the snapshot could not be taken: kvsnap.exe ended with {result.returncode}")
        self.text = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def compare(self) -> int:
        """Writes --snapshot, compares with --expect; 1 when they differ."""
        if self.text is None:
            return 0
        if self.file:
            Path(self.file).write_text(self.text, encoding="utf-8")
            say(f"snapshot written to {self.file}")
        if not self.expect:
            return 0
        expected = Path(self.expect).read_text(encoding="utf-8", errors="replace")
        diff = snapshot_match.compare(expected, self.text, self.expect)
        if diff is None:
            say(f"the snapshot matches {self.expect}")
            return 0
        sys.stdout.writelines(diff)
        sys.stdout.flush()
        say(f"the snapshot differs from {self.expect}")
        return 1
