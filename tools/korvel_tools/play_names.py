"""tools/play's checks of the names it is given (the script, the recording, the files it writes), before anything starts."""

import os
import tempfile
import unicodedata

from .play_common import Refused
from .video import FORMATS, extension

DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$",
           *(f"COM{i}" for i in range(1, 10)), *(f"LPT{i}" for i in range(1, 10))}


def posix_dirname(path: str) -> str:
    """dirname(1): "a.txt" -> ".", "d/" -> ".", "/a/b/" -> "/a"."""
    stripped = path.rstrip("/") or ("/" if path.startswith("/") else "")
    if "/" not in stripped:
        return "." if stripped != "/" else "/"
    head = stripped.rsplit("/", 1)[0].rstrip("/")
    return head or "/"


def posix_basename(path: str) -> str:
    stripped = path.rstrip("/")
    return stripped.rsplit("/", 1)[-1] if stripped else ("/" if path else "")


def check_script_name(name: str) -> None:
    """The player opens the script by the name it is given, in the script's
    folder, as Windows would: refused here is every name that it could not
    open (or would open as something else), before anything starts."""
    try:
        os.fsencode(name).decode("utf-8")
    except UnicodeDecodeError:
        raise Refused(f'the script name "{name}" is not valid UTF-8: the player could not open it')
    if any(unicodedata.category(c) == "Cc" for c in name):
        raise Refused("a script name cannot hold a tab, a line feed or another control character: "
                      f'"{name}"')
    if '"' in name:
        raise Refused(f'a script name cannot hold a double quote: "{name}"')
    if any(c in name for c in '<>:|?*\\'):
        raise Refused("a script name cannot hold any of < > : | ? * \\ (Windows has no such names): "
                      f'"{name}"')
    if name.endswith((".", " ")):
        raise Refused(f'a script name cannot end in a dot or a blank (Windows drops them): "{name}"')
    # "con.txt", "nul", "com1.log", ...: a device in every folder on Windows.
    base = name.split(".", 1)[0].rstrip(" ")
    if base.upper() in DEVICES:
        raise Refused(f'"{name}" names the device {base} on Windows, not a file: rename the script')


def check_script(script: str) -> tuple[str, str]:
    """(absolute folder, name) of the script; Refused when it cannot be played."""
    folder, name = posix_dirname(script), posix_basename(script)
    if not os.path.isdir(folder):
        raise Refused(f'no folder "{folder}" (for the script "{script}")')
    if not os.path.lexists(script) or not os.path.exists(script):
        raise Refused(f'no script "{script}"')
    if os.path.isdir(script):
        raise Refused(f'"{script}" is a folder, not a script file')
    if not os.path.isfile(script) or not os.access(script, os.R_OK):
        raise Refused(f'"{script}" is not a readable file')
    folder = os.path.abspath(folder)
    check_script_name(name)
    return folder, name


def check_video(video: str) -> str:
    """The recording's absolute path; its folder is written to for real, so
    that a read-only place is found now and not after the whole run."""
    if extension(video) not in FORMATS:
        raise Refused(f"--record {video}: the name must end in .mp4, .webm or .gif")
    if os.path.isdir(video):
        raise Refused(f"--record {video} is a folder: name the video file")
    folder = posix_dirname(video)
    if not os.path.isdir(folder):
        raise Refused(f'no folder "{folder}" for the recording')
    folder = os.path.abspath(folder)
    video = os.path.join(folder, posix_basename(video))
    try:
        fd, trial = tempfile.mkstemp(prefix=".play-trial-", dir=folder)
    except OSError as e:
        raise Refused(f'--record {video}: cannot write into "{folder}" ({e.strerror})')
    os.close(fd)
    os.unlink(trial)
    if os.path.lexists(video) and (not os.path.isfile(video) or not os.access(video, os.W_OK)):
        raise Refused(f"--record {video}: it exists and is not a file that can be replaced")
    return video


def check_writable(path: str, option: str) -> str:
    """The absolute path of a file to be written; Refused when its folder is not there."""
    folder = posix_dirname(path)
    if not os.path.isdir(folder):
        raise Refused(f'{option} {path}: no folder "{folder}"')
    if os.path.isdir(path):
        raise Refused(f"{option} {path} is a folder: name the file")
    return os.path.join(os.path.abspath(folder), posix_basename(path))
