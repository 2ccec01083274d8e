"""The desktop's windows as another process sees them, through kvinspect.exe, the tests' inspector: found, waited for, their state, texts and the cursor, closed."""

import re
import subprocess

from .env import INSPECT, poll, wine_env

NOTEPAD = "Untitled - Notepad"
ERROR_CAPTION = "Error"  # what Wine's MessageBox shows without a caption
# The player's keys window: it holds the X focus while the program in front
# does not answer, so that the viewer's keys are still read, and hands them
# to a window of the player's that comes to the front (a panel, a message box).
KEYS_WINDOW = "Korvel keys"


def inspect(*args: object, timeout: float = 30) -> tuple[int, str]:
    """Runs kvinspect.exe; returns (exit code, stdout)."""
    result = subprocess.run(["wine", str(INSPECT), *map(str, args)], env=wine_env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def inspect_out(*args: object, timeout: float = 30) -> str:
    rc, out = inspect(*args, timeout=timeout)
    if rc != 0:
        raise AssertionError(f"kvinspect {' '.join(map(str, args))} failed with {rc}")
    return out


def window_exists(title: str) -> bool:
    return inspect("find", title)[0] == 0


def wait_window(title: str, timeout: float = 10) -> None:
    rc, _ = inspect("wait", title, timeout, timeout=timeout + 20)
    if rc != 0:
        raise AssertionError(f"no window titled {title!r} within {timeout} s")


def wait_gone(title: str, timeout: float = 10) -> None:
    rc, _ = inspect("gone", title, timeout, timeout=timeout + 20)
    if rc != 0:
        raise AssertionError(f"window {title!r} still there after {timeout} s")


def window_state(title: str) -> dict[str, int]:
    """{'visible': 1, 'iconic': 0, 'zoomed': 0, 'foreground': 1}"""
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", inspect_out("state", title))}


def cursor() -> tuple[str, int, int]:
    """('shown' or 'hidden', x, y) as another process sees the cursor."""
    shown, x, y = inspect_out("cursor").split()
    return shown, int(x), int(y)


def dialog_texts(title: str) -> list[tuple[str, str]]:
    """[(class, text)] of the child windows of the dialog titled `title`."""
    out = inspect_out("dialog", title)
    return [(cls, text) for cls, text in (line.split("|", 1) for line in out.splitlines() if "|" in line)]


def close_window(title: str, timeout: float = 30) -> None:
    """Ends every program owning a window titled `title`: one after the
    other, as each is found (a run may have left two notepads, and a kill
    under load may take more than kvinspect's own 5 s to show)."""
    def gone() -> bool:
        if not window_exists(title):
            return True
        inspect("kill", title, timeout=timeout)
        return not window_exists(title)
    poll(gone, timeout, f"every window {title!r} closed", interval=0.2)
