"""tools/play as a user runs it in the end-to-end tests: headless, on the file's own pool of desktops, its exit code, output and screenshot."""

import os
import subprocess
from pathlib import Path

from .env import ROOT, play_pool

PLAY = ROOT / "tools" / "play"


def play_env(**extra: str) -> dict[str, str]:
    """The environment of a run: no DISPLAY or WINEPREFIX (a desktop of its
    own), the file's pool, a time limit; `extra` added."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    env["KORVEL_PLAY_TIMEOUT"] = "90"
    env["KORVEL_DESKTOPS"] = str(play_pool())
    env.update(extra)
    return env


def start_play(*args: object, cwd: str | Path | None = None, umask: int | None = None,
               **extra: str) -> "subprocess.Popen[bytes]":
    """tools/play started with `args` (bytes: a name that is no UTF-8),
    its stdout and stderr piped."""
    argv: list[str | bytes] = [a if isinstance(a, bytes) else str(a) for a in args]
    return subprocess.Popen([str(PLAY), *argv], cwd=cwd, env=play_env(**extra),
                            umask=-1 if umask is None else umask,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def run_play(*args: object, timeout: float = 180, cwd: str | Path | None = None, umask: int | None = None,
             **extra: str) -> tuple[int, str, str]:
    """(exit code, stdout, stderr) of one tools/play run; extra: environment."""
    process = start_play(*args, cwd=cwd, umask=umask, **extra)
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def shot_path(out: str) -> Path:
    """The screenshot that a run printed last on its stdout."""
    lines = [line for line in out.splitlines() if line.endswith(".png")]
    if not lines:
        raise AssertionError(f"tools/play printed no screenshot: {out!r}")
    return Path(lines[-1])
