"""A stack of clean-up steps, run last-in first-out at exit, each step whatever the others do."""

import sys
from typing import Callable


class Cleanup:
    """Steps are callables with their arguments: no text is evaluated, so a
    path with a quote or a blank in it is cleaned up as any other."""

    def __init__(self) -> None:
        self._steps: list[tuple[Callable[..., object], tuple[object, ...], dict[str, object]]] = []

    def push(self, step: Callable[..., object], *args: object, **kwargs: object) -> None:
        self._steps.append((step, args, kwargs))

    def run(self) -> None:
        """Runs every step, the last pushed first; a step that fails is
        reported on stderr and does not keep the others from running."""
        while self._steps:
            step, args, kwargs = self._steps.pop()
            try:
                step(*args, **kwargs)
            except Exception as e:  # noqa: BLE001 - every step gets its turn
                print(f"clean-up: {getattr(step, '__name__', step)}: {e}", file=sys.stderr)

    def __enter__(self) -> "Cleanup":
        return self

    def __exit__(self, *exc: object) -> None:
        self.run()
