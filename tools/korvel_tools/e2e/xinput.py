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
    """Makes sure the X input focus is on the player's panel, the X window
    without a name at the panel's place `rect` (or on the player's keys
    window, which hands the keys on to it), giving it the focus when it
    has not taken it by itself.  Keys typed through X reach Wine's
    foreground from any of Wine's X windows, but not from one of a program
    that has stopped reading its events: there they wait.  The focused
    window is compared by its id: a focus that cannot be read, or one on
    another window without a name, is not the panel's."""
    def panel_windows() -> list[str]:
        found: list[str] = []
        try:
            unnamed = xwin.xdotool("search", "--onlyvisible", "--name", "^$", env=wine_env()).split()
        except xwin.XError:
            return found  # none shows
        for window in unnamed:
            try:
                fields = dict(line.split("=", 1) for line in
                              xwin.xdotool("getwindowgeometry", "--shell", window, env=wine_env()).splitlines()
                              if "=" in line)
            except xwin.XError:
                continue  # gone meanwhile
            # xdotool adds a child window's place within its parent (Wine's
            # desktop, at 0,0) once more to the place it reports.
            place = (int(fields["X"]), int(fields["Y"]))
            size = (int(fields["WIDTH"]), int(fields["HEIGHT"]))
            if size == (rect[2] - rect[0], rect[3] - rect[1]) and place in (tuple(rect[:2]),
                                                                            (2 * rect[0], 2 * rect[1])):
                found.append(window)
        return found

    def on_panel() -> bool:
        try:
            focused = xwin.xdotool("getwindowfocus", env=wine_env()).strip()
            if xwin.xdotool("getwindowname", focused, env=wine_env()) == KEYS_WINDOW:
                return True
        except xwin.XError:
            return False
        return focused in panel_windows()
    try:
        poll(on_panel, 2, "the X focus on the panel")
        return
    except AssertionError:
        pass
    for window in panel_windows():
        xdotool("windowfocus", window)
        break
    poll(on_panel, timeout, "the X focus on the panel")
