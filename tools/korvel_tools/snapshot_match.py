"""--expect: a run's snapshot against the expected file, whose lines that begin with "~" are patterns (a regular expression for the whole line: a time, a date) that the snapshot's line is matched against instead of compared."""

from __future__ import annotations

import difflib
import re
from typing import Optional

PATTERN_MARK = "~"  # no line of a snapshot begins so


class PatternError(Exception):
    """A pattern line of the expected file that is no regular expression: args are its number and why."""


def patterns_of(lines: list[str]) -> dict[int, re.Pattern[str]]:
    """The compiled patterns of the expected lines, by index."""
    found = {}
    for i, line in enumerate(lines):
        if line.startswith(PATTERN_MARK):
            try:
                found[i] = re.compile(line[len(PATTERN_MARK):])
            except re.error as e:
                raise PatternError(i + 1, str(e))
    return found


def resolved(expected: list[str], actual: list[str]) -> list[str]:
    """The expected lines with each pattern line that matches the snapshot's
    line in its place replaced by that line: the places come from aligning
    the two with the pattern lines left out, then pairing the lines of each
    stretch that differs in turn."""
    patterns = patterns_of(expected)
    if not patterns:
        return expected
    stand_in = [f"\0pattern {i}" if i in patterns else line for i, line in enumerate(expected)]
    out = list(expected)
    matcher = difflib.SequenceMatcher(a=stand_in, b=actual, autojunk=False)
    for tag, a0, a1, b0, b1 in matcher.get_opcodes():
        if tag != "replace":
            continue
        for i, j in zip(range(a0, a1), range(b0, b1)):
            if i in patterns and patterns[i].fullmatch(actual[j]):
                out[i] = actual[j]
    return out


def compare(expected_text: str, actual_text: str, expected_name: str = "expected") -> Optional[list[str]]:
    """None when the snapshot matches the expected file (its patterns
    matched), else a unified diff of the two, a line each with its newline.
    PatternError for a pattern that does not compile."""
    expected = expected_text.splitlines()
    actual = actual_text.splitlines()
    ends_alike = expected_text.endswith("\n") == actual_text.endswith("\n") or not (expected or actual)
    want = resolved(expected, actual)
    if want == actual and ends_alike:
        return None
    diff = difflib.unified_diff([line + "\n" for line in want], [line + "\n" for line in actual],
                                fromfile=expected_name, tofile="this run")
    # A pattern that did not match stays in `want` as written, and shows so.
    lines = list(diff)
    if not lines:  # only the last line's line feed differs
        lines = [f"--- {expected_name}\n", "+++ this run\n", "@@ the last line's line feed differs @@\n"]
    return lines
