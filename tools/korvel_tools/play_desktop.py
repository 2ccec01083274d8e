"""The desktop a tools/play run plays on: headless a slot of the checkout's pool, kept for the next run; on a display the checkout's prefix, one run at a time."""

import fcntl
import os
import sys
from pathlib import Path

from . import pool
from .cleanup import Cleanup
from .desktop import WINE_ENV, Desktop, DesktopError, read_env_file
from .play_common import NO_VIEWER, say


class RunDesktop:
    """Taken by take(), given back by the run's clean-up: kept (tidied,
    lingering) after a run that ended by itself, stopped after any other."""

    def __init__(self, root: Path, cleanup: Cleanup, keep: int) -> None:
        self.cleanup = cleanup
        self.keep = keep
        # On a display: the prefix build/wine-play, one run at a time (one
        # display, one focus).  Headless: a slot of the pool, claimed below.
        self.prefix = root / "build" / "wine-play"
        self.entry_point = root / "tools" / "wine-desktop"
        self.desktop = Desktop(self.prefix, entry_point=self.entry_point)
        self.pool = pool.Pool(pool.default_dir(root))
        self.own = False  # headless: a desktop of our own, which nobody watches
        # The run's exit code once it has ended by itself; None (interrupted):
        # the desktop is not kept.
        self.outcome: int | None = None

    def take_prefix_lock(self) -> None:
        """On a display: one run at a time in the checkout's prefix; no
        program started below inherits the lock, and the run's end releases it."""
        self.prefix.mkdir(parents=True, exist_ok=True)
        fd = os.open(self.prefix / ".play-lock", os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC,
                     0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            say(f"another tools/play run is using {self.prefix}; waiting for it to end")
            fcntl.flock(fd, fcntl.LOCK_EX)
        self.cleanup.push(os.close, fd)

    def take_slot(self) -> None:
        """Headless: a desktop of the pool's that no other run holds, for as
        long as this run lasts (released after the desktop's hand-over)."""
        slot = self.pool.claim(say=say)
        self.cleanup.push(slot.release)
        self.prefix = slot.dir
        self.desktop = slot.desktop(entry_point=self.entry_point)

    def release(self) -> None:
        """A desktop whose run ended by itself is kept for the next run,
        without what this one left on it; any other is stopped."""
        self.desktop.lock()
        try:
            if self.keep > 0 and self.outcome in (0, 1, NO_VIEWER) and self.desktop.tidy():
                if self.desktop.running():
                    self.desktop.linger(self.keep)
            else:
                self.desktop.stop()
        finally:
            self.desktop.unlock()

    def take(self) -> None:
        """The desktop for this run, named in os.environ for what starts
        next: DISPLAY unset, one of our own; on a display without a
        WINEPREFIX, the checkout's prefix."""
        if not os.environ.get("DISPLAY"):
            self.own = True
            self.take_slot()
            # "already running" is no news here: the messages are shown on
            # failure.  --tidy: whatever an earlier run left, if it was
            # killed before it could tidy and hand the desktop over.
            said: list[str] = []
            told = self.desktop.say
            self.desktop.say = said.append
            self.desktop.lock()
            try:
                text = self.desktop.start(tidy_on_reuse=True)
            except DesktopError as e:
                said.append(str(e))
                text = None
            finally:
                self.desktop.unlock()
                self.desktop.say = told
            if text is None:
                for message in said:
                    print(f"wine-desktop: {message}", file=sys.stderr)
                raise SystemExit(1)
            self.cleanup.push(self.release)
            os.environ.update(read_env_file(self.prefix / "env"))
        elif not os.environ.get("WINEPREFIX"):
            self.take_prefix_lock()
            self.desktop.lock()
            try:
                self.desktop.init_prefix()
            finally:
                self.desktop.unlock()
            os.environ.update(WINE_ENV, WINEPREFIX=str(self.desktop.dir))


def stop_desktop(desktop: Desktop) -> bool:
    """Stops `desktop` if anything of it runs; whether it did."""
    desktop.lock()
    try:
        if not (desktop.running() or desktop.pids()):
            return False
        desktop.stop()
        say(f"stopped the desktop at {desktop.dir}")
        return True
    finally:
        desktop.unlock()


def stop_kept_desktops(root: Path) -> int:
    """--stop: ends every desktop kept from earlier runs (and whatever is
    half there): each slot of the pool that no run holds, and the prefix of
    the runs on a display.  A desktop in use by a run stays."""
    cleanup = Cleanup()
    place = RunDesktop(root, cleanup, 0)
    stopped = sum(stop_desktop(slot.desktop(entry_point=place.entry_point)) for slot in place.pool.unclaimed())
    with cleanup:
        place.take_prefix_lock()
        stopped += stop_desktop(place.desktop)
    if not stopped:
        say(f"no desktop was running at {place.pool.dir}")
    return 0
