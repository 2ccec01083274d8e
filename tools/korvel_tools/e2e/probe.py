"""The probe program kvprobe.exe, a window that logs every key and mouse message it gets, and the key messages the player is expected to send it."""

import os
import signal
import subprocess
from pathlib import Path

from .env import PROBE, poll, wine_env
from .windows import inspect, inspect_out, window_exists
from .xinput import give_x_focus

# Messages, as the probe logs them.
WM_KEYDOWN, WM_KEYUP, WM_CHAR = 0x100, 0x101, 0x102
WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR = 0x104, 0x105, 0x106
WM_LBUTTONDOWN, WM_LBUTTONUP = 0x201, 0x202
KEY_MESSAGES = range(0x100, 0x10A)
BUTTON_MESSAGES = range(0x201, 0x20A)
SYNTHESIZED = 1 << 25  # the player's mark in the lParam of its key messages

# Scan codes of the US keyboard that Xvfb gives Wine (what OemKeyScan
# answers in its low word).
SCAN = dict(zip("1234567890", range(0x02, 0x0C)))
SCAN.update(zip("qwertyuiop", range(0x10, 0x1A)))
SCAN.update(zip("asdfghjkl", range(0x1E, 0x27)))
SCAN.update(zip("zxcvbnm", range(0x2C, 0x33)))
SCAN.update({" ": 0x39, "/": 0x35, "-": 0x0C, "=": 0x0D, ".": 0x34, ",": 0x33})
for _c in list(SCAN):
    if _c.isalpha():
        SCAN[_c.upper()] = SCAN[_c]

Triple = tuple[int, int, int]  # message, wParam, lParam


class Message:
    """One line of the probe's log."""
    __slots__ = ("msg", "wparam", "lparam", "tick", "qpc_us", "time", "mods")

    def __init__(self, fields: list[str]) -> None:
        self.msg, self.wparam, self.lparam = (int(f, 16) for f in fields[:3])
        self.tick, self.qpc_us, self.time = (int(f) for f in fields[3:6])
        self.mods = int(fields[6], 16)  # 1 Shift, 2 Control, 4 Alt held at retrieval

    @property
    def synthesized(self) -> bool:
        return bool(self.lparam & SYNTHESIZED)

    def triple(self) -> Triple:
        return (self.msg, self.wparam, self.lparam)


def read_log(path: str | Path) -> list[Message]:
    """The messages of a probe log, in the order they arrived."""
    try:
        lines = Path(path).read_text().splitlines()
    except FileNotFoundError:
        return []
    return [Message(line.split()) for line in lines
            if line and not line.startswith("#") and len(line.split()) >= 7]


def log_comments(path: str | Path) -> list[str]:
    try:
        return [line[2:] for line in Path(path).read_text().splitlines() if line.startswith("# ")]
    except FileNotFoundError:
        return []


def key_messages(path: str | Path) -> list[Message]:
    return [m for m in read_log(path) if m.msg in KEY_MESSAGES]


class Probe:
    """kvprobe.exe, started by the test, holding the foreground, the focus and
    the X input focus; its log holds every key and mouse message it got."""

    def __init__(self, workdir: str | Path, title: str = "Korvel Probe", log: str = "probe.log",
                 hang_after_ms: int | None = None, hang_ms: int | None = None, slow_ms: int | None = None,
                 program: str | Path | None = None, label: str | None = None) -> None:
        """hang_after_ms: the probe stops handling messages that long after
        it is up, for two minutes or hang_ms; slow_ms: it is busy that long
        after every input message; program: a copy of kvprobe.exe to start
        instead of the build's; label: a static control of that text in
        the client area (ID 77, client pixels 200,100 to 280,124), which a
        script finds by name and which lets the mouse through to the probe."""
        self.title = title
        self.log = Path(workdir) / log
        self.output = open(Path(workdir) / (log + ".out"), "wb")
        hang = ["--hang", str(hang_after_ms)] if hang_after_ms else []
        if hang and hang_ms:
            hang += ["--for", str(hang_ms)]
        if slow_ms:
            hang = ["--slow", str(slow_ms)]
        labelled = ["--label", label] if label else []
        self.process = subprocess.Popen(["wine", str(program or PROBE), *labelled, *hang, log, title],
                                        cwd=workdir, env=wine_env(), stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        poll(lambda: any(c.startswith("ready") for c in log_comments(self.log)), 15,
             f"the probe {title!r} to start")
        poll(lambda: inspect_out("fg").strip() == title, 10, f"{title!r} in the foreground")
        give_x_focus(title)

    def messages(self) -> list[Message]:
        return read_log(self.log)

    def keys(self) -> list[Message]:
        return key_messages(self.log)

    def chars(self) -> list[Message]:
        return [m for m in self.messages() if m.msg == WM_CHAR]

    def exited(self) -> bool:
        return self.process.poll() is not None

    def hung(self) -> bool:
        return "hang" in log_comments(self.log) and "unhang" not in log_comments(self.log)

    def recovered(self) -> bool:
        return "unhang" in log_comments(self.log)

    def stop(self) -> None:
        """SIGSTOP: the whole probe stands still, as a program stuck in the
        kernel does (the `wine` started is the probe's own process)."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def cont(self) -> None:
        os.kill(self.process.pid, signal.SIGCONT)

    def kill(self) -> None:
        if not self.exited():
            self.cont()  # a stopped probe cannot be ended from inside Wine
            inspect("kill", self.title)
            self.process.wait(10)
        self.output.close()

    def close(self) -> None:
        if not self.exited():
            if window_exists(self.title):
                inspect("close", self.title)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.output.close()


# ---- expected key messages -----------------------------------------------------

def lparam(kind: int, scan: int = 0) -> int:
    """The lParam the player gives a key message: repeat count 1, the scan
    code, bit 25 set, and the transition bits of the kind."""
    high = {WM_KEYDOWN: 0x02000001, WM_KEYUP: 0xC2000001, WM_CHAR: 0xC2000001,
            WM_SYSKEYDOWN: 0x22000001, WM_SYSKEYUP: 0xE2000001, WM_SYSCHAR: 0xE2000001}[kind]
    return high | (scan << 16)


def msg(kind: int, code: int, scan: int = 0) -> Triple:
    return (kind, code, lparam(kind, scan))


def name(triple: Triple) -> str:
    names = {0x100: "KEYDOWN", 0x101: "KEYUP", 0x102: "CHAR", 0x104: "SYSKEYDOWN",
             0x105: "SYSKEYUP", 0x106: "SYSCHAR"}
    kind, code, lp = triple
    return f"{names.get(kind, hex(kind))} {code:#04x} {lp:#010x}"
