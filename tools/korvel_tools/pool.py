"""The pool of private desktops: numbered slots under one folder, each claimed by one run or test file at a time."""

import fcntl
import os
import re
import time
from pathlib import Path
from typing import Callable, Iterator, Literal, overload

from .desktop import Desktop

POOL_SETTING = "KORVEL_DESKTOPS"  # the pool's folder, when not build/desktops
TEMPLATE = "template"  # the prefix made once, that each slot's prefix is copied from
CLAIM = ".claim"

# Measured: a desktop with notepad open takes about 106 MB (PSS of its Xvfb
# and Wine processes); a run adds its player, its program and perhaps a
# capture, so each desktop is given this much of the available memory.
DESKTOP_MEMORY = 300 << 20
# A desktop mostly waits (for a person's pace, for a window): two of them
# share a processor without getting in each other's way, and a small
# machine still runs a few side by side.
DESKTOPS_PER_PROCESSOR = 2
MIN_DESKTOPS = 8



def default_dir(root: str | os.PathLike[str]) -> Path:
    """The checkout's pool: KORVEL_DESKTOPS, or build/desktops."""
    return Path(os.environ.get(POOL_SETTING) or Path(root) / "build" / "desktops")


def processors() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def available_memory(meminfo: str = "/proc/meminfo") -> int | None:
    """MemAvailable in bytes, or None when it cannot be read."""
    try:
        text = Path(meminfo).read_text()
    except OSError:
        return None
    m = re.search(r"^MemAvailable:\s+(\d+) kB", text, re.M)
    return int(m.group(1)) * 1024 if m else None


def machine_limit(cpus: int | None = None, memory: int | None = None) -> int:
    """How many desktops the machine holds at once: two per processor (at
    least MIN_DESKTOPS), and no more than the available memory holds."""
    cpus = processors() if cpus is None else cpus
    by_cpus = max(MIN_DESKTOPS, DESKTOPS_PER_PROCESSOR * cpus)
    if memory is None:
        return by_cpus
    return max(1, min(by_cpus, memory // DESKTOP_MEMORY))


class Slot:
    """One claimed slot: its number, its folder (the desktop's) and the
    claim, held until release() or the end of this process; no program
    started later inherits it."""

    def __init__(self, pool: "Pool", number: int, fd: int) -> None:
        self.pool, self.number = pool, number
        self._fd: int | None = fd
        self.dir = pool.slot_dir(number)

    def desktop(self, **kw: object) -> Desktop:
        return Desktop(self.dir, template=self.pool.dir / TEMPLATE, **kw)  # type: ignore[arg-type]

    def release(self) -> None:
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None

    def __enter__(self) -> "Slot":
        return self

    def __exit__(self, *exc: object) -> None:
        self.release()


class Pool:
    """The slots 1 to `limit` under `directory`, each a desktop's folder
    (its prefix, its display's state) with a claim file beside the
    desktop's own lock.  A claim is an flock: it goes with the process that
    held it, however that ends, so a killed run never keeps a slot."""

    def __init__(self, directory: str | os.PathLike[str], limit: int | None = None) -> None:
        self.dir = Path(os.path.realpath(directory))
        self.limit = machine_limit(memory=available_memory()) if limit is None else limit

    def slot_dir(self, number: int) -> Path:
        return self.dir / str(number)

    def numbers(self) -> list[int]:
        """The numbers of the slots that exist, in order (also those above
        the limit that a bigger machine or setting made)."""
        try:
            names = os.listdir(self.dir)
        except OSError:
            return []
        return sorted(int(n) for n in names if n.isdigit() and n == str(int(n)) and int(n) > 0)

    def try_claim(self, number: int) -> Slot | None:
        """The slot if nobody holds it now, else None."""
        folder = self.slot_dir(number)
        folder.mkdir(parents=True, exist_ok=True)
        fd = os.open(folder / CLAIM, os.O_WRONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            return None
        os.ftruncate(fd, 0)
        os.write(fd, f"{os.getpid()}\n".encode())
        return Slot(self, number, fd)

    def order(self) -> list[int]:
        """The slots to try, best first: those whose desktop runs (kept for
        reuse: it starts at once), then the others by number."""
        numbers = range(1, self.limit + 1)
        running = [n for n in numbers if (self.slot_dir(n) / "env").is_file()]
        return running + [n for n in numbers if n not in running]

    @overload
    def claim(self, wait: Literal[True] = True, say: Callable[[str], object] | None = None,
              interval: float = 0.2) -> Slot: ...

    @overload
    def claim(self, wait: bool, say: Callable[[str], object] | None = None,
              interval: float = 0.2) -> Slot | None: ...

    def claim(self, wait: bool = True, say: Callable[[str], object] | None = None,
              interval: float = 0.2) -> Slot | None:
        """Claims a free slot; with every slot taken, waits for one (said
        once through `say`), or returns None when wait is False."""
        told = False
        while True:
            for number in self.order():
                slot = self.try_claim(number)
                if slot:
                    return slot
            if not wait:
                return None
            if say and not told:
                say(f"all {self.limit} desktops of {self.dir} are in use; waiting for one to be free")
                told = True
            time.sleep(interval)

    def unclaimed(self) -> Iterator[Slot]:
        """Claims, one after the other, every existing slot that nobody
        holds, and yields it (released after the caller's step): for
        stopping every kept desktop."""
        for number in self.numbers():
            slot = self.try_claim(number)
            if slot:
                with slot:
                    yield slot
