"""X windows through xdotool and ImageMagick: finding, focusing, the screen's size, screenshots."""

import os
import re
import subprocess
from typing import Mapping

from .waiting import poll

Env = Mapping[str, str] | None  # a process environment; None: ours


class XError(Exception):
    """xdotool failed; the message holds what it said."""


def xdotool(*args: object, env: Env = None, timeout: float = 15) -> str:
    """Runs xdotool with args; returns its stdout, stripped.  Raises XError
    when it fails."""
    result = subprocess.run(["xdotool", *map(str, args)], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    if result.returncode != 0:
        raise XError(f"xdotool {' '.join(map(str, args))}: {result.stderr.decode().strip()}")
    return result.stdout.decode().strip()


def search(title: str, env: Env = None) -> list[str]:
    """The ids of the X windows named exactly `title`, oldest first."""
    result = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=15)
    return result.stdout.decode().split() if result.returncode == 0 else []


def focused_title(env: Env = None) -> str:
    """The name of the X window with the input focus, "" if none or unknown."""
    try:
        return xdotool("getwindowfocus", "getwindowname", env=env)
    except XError:
        return ""


def give_focus(title: str, env: Env = None, timeout: float = 5) -> None:
    """Gives the X input focus to the window titled `title`: Wine's own
    foreground can move without it, and keys from xdotool would be lost."""
    ids = search(title, env)
    if not ids:
        raise XError(f"no X window named {title!r}")
    xdotool("windowfocus", ids[-1], env=env)
    poll(lambda: focused_title(env) == title, timeout, f"the X focus on {title!r}")


def display_size(env: Env = None, default: str = "1024x768") -> str:
    """The screen's size as WxH."""
    try:
        return "x".join(xdotool("getdisplaygeometry", env=env).split()) or default
    except XError:
        return default


def screenshot_checked(path: str | os.PathLike[str], env: Env = None) -> str | None:
    """Saves the whole screen to `path` as PNG; None once it is saved and
    reads back whole, else why not (the file is then removed).  The picture
    comes through stdout, so that no character of the name means anything
    to ImageMagick ("%d" is a frame number to it, "[1]" a frame)."""
    why = ""
    try:
        with open(path, "wb") as out:
            taken = subprocess.run(["import", "-window", "root", "png:-"], env=env, stdout=out,
                                   stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        why = taken.stderr.decode("utf-8", "replace").rstrip("\n")
        if taken.returncode == 0:
            with open(path, "rb") as picture:
                read = subprocess.run(["convert", "-regard-warnings", "png:-", "null:"], env=env,
                                      stdin=picture, capture_output=True, timeout=60)
            why = (read.stdout + read.stderr).decode("utf-8", "replace").rstrip("\n")
            if read.returncode == 0:
                return None
    except OSError as e:
        why = e.strerror or str(e)
    try:
        os.unlink(path)
    except OSError:
        pass
    return why.split(" @ ", 1)[0].rsplit(": ", 1)[-1]
