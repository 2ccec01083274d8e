"""Where the end-to-end tests' things are (the Windows build, the desktop, the scratch folders), the check that they are there, and waiting by polling.

Where things are comes from the environment (CTest sets it):
  KORVEL_WINDOWS_DIR  korvel.exe, kvhook.dll, kvprobe.exe, kvinspect.exe
  KORVEL_WINE_DIR     the desktop's directory; its file "env" names DISPLAY
                      and WINEPREFIX
  KORVEL_SCRATCH      where each test makes its working directories
  KORVEL_DESKTOPS     the checkout's pool of desktops, whose template the
                      file's own pool for tools/play copies from

Everything waits by polling with a deadline, never by a fixed sleep.
"""

import os
import shutil
from pathlib import Path
from typing import Callable, TypeVar

from .. import desktop, waiting

T = TypeVar("T")

ROOT = Path(__file__).resolve().parents[3]
WINDOWS_DIR = Path(os.environ.get("KORVEL_WINDOWS_DIR", ROOT / "build" / "windows"))
WINE_DIR = Path(os.environ.get("KORVEL_WINE_DIR", ROOT / "build" / "wine"))
SCRATCH = Path(os.environ.get("KORVEL_SCRATCH", ROOT / "build" / "e2e-scratch"))

PLAYER = WINDOWS_DIR / "korvel.exe"
HOOK = WINDOWS_DIR / "kvhook.dll"
PROBE = WINDOWS_DIR / "kvprobe.exe"
INSPECT = WINDOWS_DIR / "kvinspect.exe"

# The desktops of a file's own tools/play runs: a pool apart from the
# checkout's, so that what its desktops keep and run is the file's alone.
PLAY_POOL = SCRATCH / "desktops"
MAIN_POOL = Path(os.environ.get("KORVEL_DESKTOPS") or ROOT / "build" / "desktops")


class SetupError(AssertionError):
    """The desktop or the Windows build is missing: a failure, not a skip."""


def check_setup() -> None:
    """Fails (raises) unless Wine, xdotool, the desktop and the build are there."""
    missing = [tool for tool in ("wine", "wineserver", "xdotool") if not shutil.which(tool)]
    if missing:
        raise SetupError(f"not installed: {', '.join(missing)} (run tools/install-deps)")
    files = [p for p in (PLAYER, HOOK, PROBE, INSPECT) if not p.is_file()]
    if files:
        raise SetupError(
            "the Windows build is missing " + ", ".join(str(p) for p in files) +
            "; build it with: cmake -S . -B build/windows "
            "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake && cmake --build build/windows")
    env_file = WINE_DIR / "env"
    if not env_file.is_file():
        raise SetupError(f"no Wine desktop at {WINE_DIR} (tools/wine-desktop start {WINE_DIR})")


def wine_env() -> dict[str, str]:
    """The process environment with the desktop's DISPLAY and WINEPREFIX."""
    env = dict(os.environ)
    env.update(desktop.read_env_file(WINE_DIR / "env"))
    return env


def play_pool() -> Path:
    """The file's pool for tools/play (KORVEL_DESKTOPS of its runs), whose
    slots copy their prefix from the checkout's template (made once)
    rather than making one of their own."""
    PLAY_POOL.mkdir(parents=True, exist_ok=True)
    template = PLAY_POOL / "template"
    if not template.is_symlink():
        os.symlink(MAIN_POOL / "template", template)
    return PLAY_POOL


def poll(predicate: Callable[[], T | None], timeout: float, what: str, interval: float = 0.05) -> T:
    """Calls predicate until it returns something true; returns that value.
    Fails (AssertionError naming `what`) after `timeout` seconds."""
    try:
        return waiting.poll(predicate, timeout, what, interval)
    except waiting.Timeout as e:
        raise AssertionError(str(e)) from None


def scratch(name: str) -> Path:
    """A fresh, empty working directory for one test case."""
    path = SCRATCH / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path
