"""The player's panels as a viewer meets them: found open, their controls read through kvinspect.exe, clicked, the cursor's clip, and the next new panel of a run waited for."""

from .env import poll
from .windows import inspect, inspect_out
from .xinput import x_focused_title, xdotool

Point = tuple[int, int]
Rect = tuple[int, ...]  # left, top, right, bottom


class Control:
    """One control of the open panel, from a line of `kvinspect items`."""

    def __init__(self, line: str) -> None:
        fields, text = line.split("|", 1)
        parts = fields.split()
        self.id, self.cls = int(parts[0]), parts[1]
        self.visible, self.enabled, self.checked = (parts[i] == "1" for i in (2, 3, 4))
        self.rect: Rect = tuple(int(v) for v in parts[5:9])
        self.text = text.replace("\\r", "\r").replace("\\n", "\n")

    @property
    def centre(self) -> Point:
        left, top, right, bottom = self.rect
        return (left + right) // 2, (top + bottom) // 2


def open_panel(timeout: float = 20) -> tuple[str, Rect, bool]:
    """(handle, rect, foreground) of the player's panel once it is open."""
    line = poll(lambda: inspect("panel")[1].strip() if inspect("panel")[0] == 0 else None, timeout, "the player's panel")
    parts = line.split()
    return parts[0], tuple(int(v) for v in parts[1:5]), parts[5] == "1"


def wait_keys_reach_panel() -> None:
    """Keys typed through X go to Wine's foreground window, whichever of
    Wine's X windows has the X focus (the panel's, the virtual desktop's or
    notepad's: it does not always follow the panel): they reach the panel
    once it is in front, a moment after it opens."""
    seen: list[str] = []

    def ready() -> bool:
        rc, out = inspect("panel")
        seen[:] = [out.strip() if rc == 0 else "no panel"]
        return rc == 0 and out.split()[5] == "1"
    try:
        poll(ready, 10, "the panel in front")
    except AssertionError as e:
        raise AssertionError(f"{e}; last seen: panel {seen[0]!r}, X focus on "
                             f"{x_focused_title()!r}") from None


def controls() -> dict[int, Control]:
    """The open panel's controls by their ids."""
    return {c.id: c for c in (Control(line) for line in inspect_out("items").split("\n") if "|" in line)}


def next_panel(shown: list[str]) -> dict[int, Control]:
    """Waits for a panel whose handle is not among `shown` (the panels of
    this run so far, to which it is added), in front so that keys reach it;
    its controls."""
    def opened() -> str | None:
        rc, out = inspect("panel")
        handle = out.split()[0] if rc == 0 and out.split() else None
        return handle if handle not in shown else None
    shown.append(poll(opened, 30, f"panel {len(shown) + 1}"))
    wait_keys_reach_panel()
    return controls()


def click(point: Point) -> None:
    """A real click (xdotool) at `point`."""
    xdotool("mousemove", *point, "click", "1")


def clip() -> Rect:
    """The cursor's clip as another process sees it."""
    return tuple(int(v) for v in inspect_out("clip").split())
