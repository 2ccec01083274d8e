"""Waiting by polling with a deadline, never by a fixed sleep."""

import time
from typing import Callable, TypeVar

T = TypeVar("T")


class Timeout(Exception):
    """A condition did not come true within its deadline."""


def poll(predicate: Callable[[], T | None], timeout: float, what: str, interval: float = 0.05) -> T:
    """Calls predicate until it returns something true; returns that value.
    Raises Timeout naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def wait_until(predicate: Callable[[], object], timeout: float, interval: float) -> bool:
    """True once predicate is true, False when `timeout` seconds pass first:
    for waits whose failure the caller handles itself."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)
    return True
