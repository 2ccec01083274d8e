"""Shared helpers of the end-to-end tests: the Windows build of the player
under Wine on the Xvfb desktop that tools/wine-desktop started.

Where things are comes from the environment (CTest sets it):
  KORVEL_WINDOWS_DIR  korvel.exe, kvhook.dll, kvprobe.exe, kvspy.exe
  KORVEL_WINE_DIR     the desktop's directory; its file "env" names DISPLAY
                      and WINEPREFIX
  KORVEL_SCRATCH      where each test makes its working directories
  KORVEL_DESKTOPS     the checkout's pool of desktops, whose template the
                      file's own pool for tools/play copies from

Everything waits by polling with a deadline, never by a fixed sleep.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from korvel_tools import desktop, waiting, xwin  # noqa: E402
from korvel_tools.procs import Procs  # noqa: E402
WINDOWS_DIR = Path(os.environ.get("KORVEL_WINDOWS_DIR", ROOT / "build" / "windows"))
WINE_DIR = Path(os.environ.get("KORVEL_WINE_DIR", ROOT / "build" / "wine"))
SCRATCH = Path(os.environ.get("KORVEL_SCRATCH", ROOT / "build" / "e2e-scratch"))

PLAYER = WINDOWS_DIR / "korvel.exe"
HOOK = WINDOWS_DIR / "kvhook.dll"
PROBE = WINDOWS_DIR / "kvprobe.exe"
SPY = WINDOWS_DIR / "kvspy.exe"

NOTEPAD = "Untitled - Notepad"
ERROR_CAPTION = "Error"  # what Wine's MessageBox shows without a caption
# The player's keys window: it holds the X focus while the program in front
# does not answer, so that the viewer's keys are still read, and hands them
# to a window of the player's that comes to the front (a panel, a message box).
KEYS_WINDOW = "Korvel keys"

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


class SetupError(AssertionError):
    """The desktop or the Windows build is missing: a failure, not a skip."""


def check_setup():
    """Fails (raises) unless Wine, xdotool, the desktop and the build are there."""
    missing = [tool for tool in ("wine", "wineserver", "xdotool") if not shutil.which(tool)]
    if missing:
        raise SetupError(f"not installed: {', '.join(missing)} (run tools/install-deps)")
    files = [p for p in (PLAYER, HOOK, PROBE, SPY) if not p.is_file()]
    if files:
        raise SetupError(
            "the Windows build is missing " + ", ".join(str(p) for p in files) +
            "; build it with: cmake -S . -B build/windows "
            "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake && cmake --build build/windows")
    env_file = WINE_DIR / "env"
    if not env_file.is_file():
        raise SetupError(f"no Wine desktop at {WINE_DIR} (tools/wine-desktop start {WINE_DIR})")


def wine_env():
    """The process environment with the desktop's DISPLAY and WINEPREFIX."""
    env = dict(os.environ)
    env.update(desktop.read_env_file(WINE_DIR / "env"))
    return env


# The desktops of a file's own tools/play runs: a pool apart from the
# checkout's, so that what its desktops keep and run is the file's alone.
PLAY_POOL = SCRATCH / "desktops"
MAIN_POOL = Path(os.environ.get("KORVEL_DESKTOPS") or ROOT / "build" / "desktops")


def play_pool():
    """The file's pool for tools/play (KORVEL_DESKTOPS of its runs), whose
    slots copy their prefix from the checkout's template (made once)
    rather than making one of their own."""
    PLAY_POOL.mkdir(parents=True, exist_ok=True)
    template = PLAY_POOL / "template"
    if not template.is_symlink():
        os.symlink(MAIN_POOL / "template", template)
    return PLAY_POOL


def poll(predicate, timeout, what, interval=0.05):
    """Calls predicate until it returns something true; returns that value.
    Fails (AssertionError naming `what`) after `timeout` seconds."""
    try:
        return waiting.poll(predicate, timeout, what, interval)
    except waiting.Timeout as e:
        raise AssertionError(str(e)) from None


def scratch(name):
    """A fresh, empty working directory for one test case."""
    path = SCRATCH / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


# ---- kvspy and xdotool -----------------------------------------------------

def spy(*args, timeout=30):
    """Runs kvspy.exe; returns (exit code, stdout)."""
    result = subprocess.run(["wine", str(SPY), *map(str, args)], env=wine_env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def spy_out(*args, timeout=30):
    rc, out = spy(*args, timeout=timeout)
    if rc != 0:
        raise AssertionError(f"kvspy {' '.join(map(str, args))} failed with {rc}")
    return out


def window_exists(title):
    return spy("find", title)[0] == 0


def wait_window(title, timeout=10):
    rc, _ = spy("wait", title, timeout, timeout=timeout + 20)
    if rc != 0:
        raise AssertionError(f"no window titled {title!r} within {timeout} s")


def wait_gone(title, timeout=10):
    rc, _ = spy("gone", title, timeout, timeout=timeout + 20)
    if rc != 0:
        raise AssertionError(f"window {title!r} still there after {timeout} s")


def window_state(title):
    """{'visible': 1, 'iconic': 0, 'zoomed': 0, 'foreground': 1}"""
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", spy_out("state", title))}


def cursor():
    """('shown' or 'hidden', x, y) as another process sees the cursor."""
    shown, x, y = spy_out("cursor").split()
    return shown, int(x), int(y)


def move_cursor(x, y):
    """Moves the X pointer and waits until Wine's cursor follows (Wine learns
    the position from X motion over its windows)."""
    def there():
        xdotool("mousemove", x, y)
        return cursor()[1:] == (x, y)
    poll(there, 10, f"the cursor at {x},{y}")


def dialog_texts(title):
    """[(class, text)] of the child windows of the dialog titled `title`."""
    out = spy_out("dialog", title)
    return [tuple(line.split("|", 1)) for line in out.splitlines() if "|" in line]


def close_window(title, timeout=30):
    """Ends every program owning a window titled `title`: one after the
    other, as each is found (a run may have left two notepads, and a kill
    under load may take more than kvspy's own 5 s to show)."""
    def gone():
        if not window_exists(title):
            return True
        spy("kill", title, timeout=timeout)
        return not window_exists(title)
    poll(gone, timeout, f"every window {title!r} closed", interval=0.2)


def xdotool(*args, timeout=15):
    """xdotool's stdout; fails the test when xdotool fails."""
    try:
        return xwin.xdotool(*args, env=wine_env(), timeout=timeout)
    except xwin.XError as e:
        raise AssertionError(str(e)) from None


def x_focused_title():
    return xwin.focused_title(wine_env())


def give_x_focus(title, timeout=5):
    """Gives the X input focus to the window titled `title`: Wine's own
    foreground can move without it, and keys from xdotool would be lost."""
    try:
        xwin.give_focus(title, wine_env(), timeout)
    except (xwin.XError, waiting.Timeout) as e:
        raise AssertionError(str(e)) from None


def guards_running():
    """Processes of kvguard.exe on this test's Wine prefix that have not
    ended (zombies are reaped slowly)."""
    procs = Procs()
    return [pid for pid in desktop.prefix_pids(procs, wine_env()["WINEPREFIX"])
            if "kvguard.exe" in procs.cmdline_text(pid)]


def give_panel_x_focus(rect, timeout=5):
    """Makes sure the X input focus is on the player's panel (its X window
    has no name), found by its place `rect` when it has not taken the focus
    by itself.  Keys typed through X reach Wine's foreground from any of
    Wine's X windows, but not from one of a program that has stopped
    reading its events: there they wait."""
    try:
        poll(lambda: x_focused_title() in ("", KEYS_WINDOW), 2, "the X focus on the panel")
        return
    except AssertionError:
        pass
    for window in xdotool("search", "--onlyvisible", "--name", "^$").split():
        fields = dict(line.split("=", 1) for line in
                      xdotool("getwindowgeometry", "--shell", window).splitlines() if "=" in line)
        if (int(fields["X"]), int(fields["Y"])) == tuple(rect[:2]):
            xdotool("windowfocus", window)
            break
    poll(lambda: x_focused_title() in ("", KEYS_WINDOW), timeout, "the X focus on the panel")


# ---- the player --------------------------------------------------------------

class Player:
    """korvel.exe started with `wine korvel.exe SCRIPT` in a working directory."""

    def __init__(self, workdir, script=None, name="script.txt", console=False):
        """console: the player's standard input is a terminal (a pseudo
        terminal that stays open) instead of an empty input."""
        self.workdir = Path(workdir)
        self.name = name
        if script is not None:
            (self.workdir / name).write_text(script, newline="\n")
        self.output = open(self.workdir / "player.out", "wb")
        self.terminal = os.openpty() if console else None
        self.process = subprocess.Popen(["wine", str(PLAYER), name], cwd=self.workdir,
                                        env=wine_env(),
                                        stdin=self.terminal[1] if console else subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=30):
        """The player's exit code; fails the test if it does not end in time."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"the player did not end within {timeout} s")
        finally:
            self.output.close()
            self.close_terminal()

    def close_terminal(self):
        if self.terminal:
            for fd in self.terminal:
                os.close(fd)
            self.terminal = None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(10)
        self.close_terminal()


def play(workdir, script, timeout=30):
    """Plays `script` to its end; returns the exit code."""
    return Player(workdir, script).wait(timeout)


def answer_error_box(expected_text, timeout=15):
    """Waits for the player's message box, checks its text (a string, or a
    compiled pattern that must match all of it), and answers it with a real
    Enter typed through X (so the input must be on again)."""
    wait_window(ERROR_CAPTION, timeout)
    texts = dialog_texts(ERROR_CAPTION)
    statics = [text for cls, text in texts if cls.lower() == "static" and text]
    buttons = [text for cls, text in texts if cls.lower() == "button"]
    if isinstance(expected_text, re.Pattern):
        if len(statics) != 1 or not expected_text.fullmatch(statics[0]):
            raise AssertionError(f"message box says {statics}, expected {expected_text.pattern!r}")
    elif statics != [expected_text]:
        raise AssertionError(f"message box says {statics}, expected {expected_text!r}")
    if buttons != ["OK"]:
        raise AssertionError(f"message box buttons {buttons}, expected ['OK']")
    shown = cursor()[0]
    # The box takes the X focus a moment after it appears; or the player's
    # keys window holds it, while the program in front does not answer,
    # and hands the keys to the box.
    poll(lambda: x_focused_title() in (ERROR_CAPTION, KEYS_WINDOW), 10, "the X focus on the message box")
    xdotool("key", "Return")
    wait_gone(ERROR_CAPTION, 10)
    return shown


# ---- the probe -----------------------------------------------------------------

class Message:
    """One line of the probe's log."""
    __slots__ = ("msg", "wparam", "lparam", "tick", "qpc_us", "time", "mods")

    def __init__(self, fields):
        self.msg, self.wparam, self.lparam = (int(f, 16) for f in fields[:3])
        self.tick, self.qpc_us, self.time = (int(f) for f in fields[3:6])
        self.mods = int(fields[6], 16)  # 1 Shift, 2 Control, 4 Alt held at retrieval

    @property
    def synthesized(self):
        return bool(self.lparam & SYNTHESIZED)

    def triple(self):
        return (self.msg, self.wparam, self.lparam)


def read_log(path):
    """The messages of a probe log, in the order they arrived."""
    try:
        lines = Path(path).read_text().splitlines()
    except FileNotFoundError:
        return []
    return [Message(line.split()) for line in lines
            if line and not line.startswith("#") and len(line.split()) >= 7]


def log_comments(path):
    try:
        return [line[2:] for line in Path(path).read_text().splitlines() if line.startswith("# ")]
    except FileNotFoundError:
        return []


def key_messages(path):
    return [m for m in read_log(path) if m.msg in KEY_MESSAGES]


class Probe:
    """kvprobe.exe, started by the test, holding the foreground, the focus and
    the X input focus; its log holds every key and mouse message it got."""

    def __init__(self, workdir, title="Korvel Probe", log="probe.log", hang_after_ms=None, hang_ms=None,
                 slow_ms=None, program=None):
        """hang_after_ms: the probe stops handling messages that long after
        it is up, for two minutes or hang_ms; slow_ms: it is busy that long
        after every input message; program: a copy of kvprobe.exe to start
        instead of the build's."""
        self.title = title
        self.log = Path(workdir) / log
        self.output = open(Path(workdir) / (log + ".out"), "wb")
        hang = ["--hang", str(hang_after_ms)] if hang_after_ms else []
        if hang and hang_ms:
            hang += ["--for", str(hang_ms)]
        if slow_ms:
            hang = ["--slow", str(slow_ms)]
        self.process = subprocess.Popen(["wine", str(program or PROBE), *hang, log, title], cwd=workdir,
                                        env=wine_env(), stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        poll(lambda: any(c.startswith("ready") for c in log_comments(self.log)), 15,
             f"the probe {title!r} to start")
        poll(lambda: spy_out("fg").strip() == title, 10, f"{title!r} in the foreground")
        give_x_focus(title)

    def messages(self):
        return read_log(self.log)

    def keys(self):
        return key_messages(self.log)

    def chars(self):
        return [m for m in self.messages() if m.msg == WM_CHAR]

    def exited(self):
        return self.process.poll() is not None

    def hung(self):
        return "hang" in log_comments(self.log) and "unhang" not in log_comments(self.log)

    def recovered(self):
        return "unhang" in log_comments(self.log)

    def stop(self):
        """SIGSTOP: the whole probe stands still, as a program stuck in the
        kernel does (the `wine` started is the probe's own process)."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def cont(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def kill(self):
        if not self.exited():
            self.cont()  # a stopped probe cannot be ended from inside Wine
            spy("kill", self.title)
            self.process.wait(10)
        self.output.close()

    def close(self):
        if not self.exited():
            if window_exists(self.title):
                spy("close", self.title)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.output.close()


# ---- expected key messages -----------------------------------------------------

def lparam(kind, scan=0):
    """The lParam the player gives a key message: repeat count 1, the scan
    code, bit 25 set, and the transition bits of the kind."""
    high = {WM_KEYDOWN: 0x02000001, WM_KEYUP: 0xC2000001, WM_CHAR: 0xC2000001,
            WM_SYSKEYDOWN: 0x22000001, WM_SYSKEYUP: 0xE2000001, WM_SYSCHAR: 0xE2000001}[kind]
    return high | (scan << 16)


def msg(kind, code, scan=0):
    return (kind, code, lparam(kind, scan))


def name(triple):
    names = {0x100: "KEYDOWN", 0x101: "KEYUP", 0x102: "CHAR", 0x104: "SYSKEYDOWN",
             0x105: "SYSKEYUP", 0x106: "SYSCHAR"}
    kind, code, lp = triple
    return f"{names.get(kind, hex(kind))} {code:#04x} {lp:#010x}"
