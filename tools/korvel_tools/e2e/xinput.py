"""A person's input through X (xdotool) on the test's desktop, and the X input focus that it goes to."""

from typing import Sequence

from .. import waiting, xwin
from .env import poll, wine_env
from .windows import KEYS_WINDOW, cursor


def xdotool(*args: object, timeout: float = 15) -> str:
    """xdotool's stdout; fails the test when xdotool fails."""
    try:
        return xwin.xdotool(*args, env=wine_env(), timeout=timeout)
    except xwin.XError as e:
        raise AssertionError(str(e)) from None


def x_focused_title() -> str:
    return xwin.focused_title(wine_env())


def give_x_focus(title: str, timeout: float = 5) -> None:
    """Gives the X input focus to the window titled `title`: Wine's own
    foreground can move without it, and keys from xdotool would be lost."""
    try:
        xwin.give_focus(title, wine_env(), timeout)
    except (xwin.XError, waiting.Timeout) as e:
        raise AssertionError(str(e)) from None


def move_cursor(x: int, y: int) -> None:
    """Moves the X pointer and waits until Wine's cursor follows (Wine learns
    the position from X motion over its windows)."""
    def there() -> bool:
        xdotool("mousemove", x, y)
        return cursor()[1:] == (x, y)
    poll(there, 10, f"the cursor at {x},{y}")


def give_panel_x_focus(rect: Sequence[int], timeout: float = 5) -> None:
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
