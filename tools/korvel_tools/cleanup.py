"""A stack of clean-up steps, run last-in first-out at exit, each step whatever the others do."""

import sys


class Cleanup:
    """Steps are callables with their arguments: no text is evaluated, so a
    path with a quote or a blank in it is cleaned up as any other."""

    def __init__(self):
        self._steps = []

    def push(self, step, *args, **kwargs):
        self._steps.append((step, args, kwargs))

    def run(self):
        """Runs every step, the last pushed first; a step that fails is
        reported on stderr and does not keep the others from running."""
        while self._steps:
            step, args, kwargs = self._steps.pop()
            try:
                step(*args, **kwargs)
            except Exception as e:  # noqa: BLE001 - every step gets its turn
                print(f"clean-up: {getattr(step, '__name__', step)}: {e}", file=sys.stderr)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.run()
        return False
