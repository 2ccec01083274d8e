"""The player's runs in the end-to-end tests: korvel.exe started under Wine in a working folder, waited for, killed, and its error box answered as a person would."""

import os
import re
import subprocess
from pathlib import Path

from .. import desktop
from ..procs import Procs
from . import env
from .env import poll, wine_env
from .windows import ERROR_CAPTION, KEYS_WINDOW, cursor, dialog_texts, wait_gone, wait_window
from .xinput import x_focused_title, xdotool


class Player:
    """korvel.exe started with `wine korvel.exe SCRIPT` in a working directory."""

    def __init__(self, workdir: str | Path, script: str | None = None, name: str = "script.txt",
                 console: bool = False) -> None:
        """console: the player's standard input is a terminal (a pseudo
        terminal that stays open) instead of an empty input."""
        self.workdir = Path(workdir)
        self.name = name
        if script is not None:
            (self.workdir / name).write_text(script, newline="\n")
        self.output = open(self.workdir / "player.out", "wb")
        self.terminal = os.openpty() if console else None
        self.process = subprocess.Popen(["wine", str(env.PLAYER), name], cwd=self.workdir,
                                        env=wine_env(),
                                        stdin=self.terminal[1] if self.terminal else subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def running(self) -> bool:
        return self.process.poll() is None

    def wait(self, timeout: float = 30) -> int:
        """The player's exit code; fails the test if it does not end in time."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"the player did not end within {timeout} s")
        finally:
            self.output.close()
            self.close_terminal()

    def close_terminal(self) -> None:
        if self.terminal:
            for fd in self.terminal:
                os.close(fd)
            self.terminal = None

    def kill(self) -> None:
        if self.running():
            self.process.kill()
            self.process.wait(10)
        self.close_terminal()


def play(workdir: str | Path, script: str, timeout: float = 30) -> int:
    """Plays `script` to its end; returns the exit code."""
    return Player(workdir, script).wait(timeout)


def answer_error_box(expected_text: str | re.Pattern[str], timeout: float = 15) -> str:
    """Waits for the player's message box, checks its text (a string, or a
    compiled pattern that must match all of it), and answers it with a real
    Enter typed through X (so the input must be on again).  The cursor's
    state ("shown" or "hidden") while the box was up."""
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


def guards_running() -> list[int]:
    """Processes of kvguard.exe on this test's Wine prefix that have not
    ended (zombies are reaped slowly)."""
    procs = Procs()
    return [pid for pid in desktop.prefix_pids(procs, wine_env()["WINEPREFIX"])
            if "kvguard.exe" in procs.cmdline_text(pid)]
