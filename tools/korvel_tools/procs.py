"""Processes as /proc shows them: alive or not, their programs, environments and children."""

import os
import signal
from typing import Iterable


class Procs:
    """A view of a /proc-like tree; `root` is another directory in tests.
    Every read tolerates a process that ends meanwhile or is not ours to
    read: it then looks like no process at all."""

    def __init__(self, root: str = "/proc") -> None:
        self.root = root

    def _path(self, pid: int, name: str) -> str:
        return os.path.join(self.root, str(pid), name)

    def _read(self, pid: int, name: str) -> bytes | None:
        try:
            with open(self._path(pid, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def pids(self) -> list[int]:
        try:
            names = os.listdir(self.root)
        except OSError:
            return []
        return sorted(int(n) for n in names if n.isdigit())

    def stat(self, pid: int) -> list[str] | None:
        """The fields after the program's name in brackets, or None."""
        data = self._read(pid, "stat")
        if not data:
            return None
        return data[data.rfind(b")") + 2:].decode("ascii", "replace").split()

    def alive(self, pid: int) -> bool:
        """Running and not a zombie: zombies are reaped slowly here, and
        signal 0 reaches them all the same."""
        fields = self.stat(pid)
        return fields is not None and bool(fields) and fields[0] not in ("Z", "X")

    def ppid(self, pid: int) -> int | None:
        fields = self.stat(pid)
        return int(fields[1]) if fields and len(fields) > 1 else None

    def environ(self, pid: int) -> list[bytes]:
        """The environment's entries as bytes ("NAME=value"), [] if unreadable."""
        data = self._read(pid, "environ")
        return data.split(b"\0")[:-1] if data else []

    def has_env(self, pid: int, entry: str) -> bool:
        return entry.encode() in self.environ(pid)

    def cmdline(self, pid: int) -> list[str]:
        """The arguments as strings, [] if unreadable."""
        data = self._read(pid, "cmdline")
        return [a.decode("utf-8", "surrogateescape") for a in data.split(b"\0")[:-1]] if data else []

    def cmdline_text(self, pid: int) -> str:
        """The arguments joined as `tr '\\0' ' '` shows them (a blank after each)."""
        data = self._read(pid, "cmdline")
        return data.replace(b"\0", b" ").decode("utf-8", "replace") if data else ""

    def comm(self, pid: int) -> str:
        data = self._read(pid, "comm")
        return data.decode("utf-8", "replace").strip() if data else ""

    def exe(self, pid: int) -> str | None:
        """The path of the program the process runs, or None."""
        try:
            return os.readlink(self._path(pid, "exe"))
        except OSError:
            return None

    def children(self, pid: int) -> list[int]:
        return [p for p in self.pids() if self.ppid(p) == pid]


def kill(pids: Iterable[int], sig: int = signal.SIGKILL) -> None:
    """Sends sig to each pid; one that has gone already is no error."""
    for pid in pids:
        try:
            os.kill(pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
