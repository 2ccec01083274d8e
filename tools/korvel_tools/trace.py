"""The player's trace: following the file it writes as it plays, and the progress line shown from it."""

import os
import time
from typing import Callable, Iterator, TextIO


class TraceFollower:
    """Yields the lines that a running writer appends to a file, as they
    become whole (a line without its newline waits for it), with the
    newline and a text-mode carriage return taken off.  Ends once the
    writer is gone (`writer_alive` returns False) and the file is read to
    its end; a last line left without a newline is yielded then."""

    def __init__(self, path: str | os.PathLike[str], writer_alive: Callable[[], bool],
                 interval: float = 0.05) -> None:
        self.path = path
        self.writer_alive = writer_alive
        self.interval = interval
        # The lines now yielded were written after this moment (time.monotonic):
        # the start of the last read before the one that found them.
        self.written_after = time.monotonic()

    def events(self, idle: Callable[[], None] | None = None) -> Iterator[str]:
        """The lines; `idle`, if given, is called about every half second
        that nothing arrives (to update a clock)."""
        pending = b""
        last = time.monotonic()
        with open(self.path, "rb") as f:
            previous = time.monotonic()
            while True:
                done = not self.writer_alive()  # before the read: nothing written is missed
                started = time.monotonic()
                chunk = f.read()
                if chunk:
                    self.written_after = previous  # each line ends in this chunk: after that read
                    previous = started
                    pending += chunk
                    *whole, pending = pending.split(b"\n")
                    for line in whole:
                        yield _text(line)
                    last = time.monotonic()
                    continue
                previous = started
                if done:
                    if pending:
                        yield _text(pending)
                    return
                if idle and time.monotonic() - last >= 0.5:
                    idle()
                    last = time.monotonic()
                time.sleep(self.interval)


def _text(line: bytes) -> str:
    return line.rstrip(b"\r").decode("utf-8", "replace")


class Progress:
    """"play: line N of M, T s": one line that rewrites itself on a
    terminal, a line per update otherwise."""

    def __init__(self, total: int, stream: TextIO, on_terminal: bool | None = None) -> None:
        self.total = total
        self.stream = stream
        self.on_terminal = os.isatty(stream.fileno()) if on_terminal is None else on_terminal
        self.line = 0
        self.started = time.monotonic()
        self.waiting: str | None = None  # what the run waits for, said on the line

    def restart_clock(self) -> None:
        self.started = time.monotonic()

    def elapsed(self) -> str:
        return f"{time.monotonic() - self.started:.1f}"

    def show(self, line: int | None = None) -> None:
        if line is not None:
            self.line = line
        text = f"play: line {self.line} of {self.total}, {self.elapsed()} s"
        if self.waiting:
            text += f": {self.waiting}"
        self.stream.write(f"\r\033[K{text}" if self.on_terminal else f"{text}\n")
        self.stream.flush()

    def tick(self) -> None:
        """The clock moves on a terminal while a line plays."""
        if self.on_terminal and self.line > 0:
            self.show()

    def end(self) -> None:
        if self.on_terminal and self.line > 0:
            self.stream.write("\n")
            self.stream.flush()
