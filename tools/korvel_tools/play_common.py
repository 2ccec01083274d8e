"""What every part of tools/play shares: its message line, its refusal of a wrong command line, its exit codes."""

import sys

NO_VIEWER = 4  # a panel waited for a viewer who is not there
TIMED_OUT = 124
REFUSED = 2  # a wrong command line, setting or name, found before anything starts

ERROR_CAPTION = "Error"  # what Wine's MessageBox shows without a caption


class Refused(Exception):
    """A wrong command line, setting or name: said, and the exit code is 2."""


def say(message: str) -> None:
    print(f"play: {message}", file=sys.stderr, flush=True)
