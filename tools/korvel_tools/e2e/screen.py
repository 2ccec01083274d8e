"""The screen's pixels as the X server shows them, read with ImageMagick from the test's desktop."""

import subprocess

from .env import wine_env


class Shot:
    """The screen's pixels in a rectangle, read from the X root window."""

    def __init__(self, left: int, top: int, right: int, bottom: int) -> None:
        self.left, self.top, self.width = left, top, right - left
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                              "+repage", "-depth", "8", "rgb:-"], env=wine_env(), capture_output=True,
                             check=True, timeout=30).stdout
        self.raw = raw

    def at(self, x: int, y: int) -> tuple[int, ...]:
        """The (red, green, blue) of the screen's pixel at x, y."""
        i = 3 * ((y - self.top) * self.width + (x - self.left))
        return tuple(self.raw[i:i + 3])
