"""tools/record and tools/spy: the recorder and the coordinate picker of
korvel.exe under Wine.  With DISPLAY and WINEPREFIX set they work there (the
author's display); with DISPLAY unset on a private desktop started with
tools/wine-desktop, whose display they print, to be driven by xdotool or a
viewer of it.  The Windows build is made first when it is missing."""

import os
import re
import subprocess
import sys
from pathlib import Path
from typing import Callable

from .desktop import read_env_file

RECORD_USAGE = "usage: tools/record [--design WxH] OUT.txt PROGRAM [ARGS...]"
SPY_USAGE = "usage: tools/spy [--design WxH]"


class Refused(Exception):
    """A command line the tool does not take: the message and the usage go to stderr, exit 2."""


def take_design(tool: str, args: list[str]) -> tuple[list[str], list[str]]:
    """(["--design", "WxH"] or [], the rest) of the arguments."""
    if args[:1] != ["--design"]:
        return [], args
    if len(args) < 2 or not re.fullmatch(r"[1-9][0-9]*x[1-9][0-9]*", args[1]):
        raise Refused(f"tools/{tool}: --design wants WIDTHxHEIGHT")
    return args[:2], args[2:]


def private_desktop(root: Path, tool: str) -> Path:
    """The folder of the tool's own desktop, used when DISPLAY is unset."""
    return root / "build" / f"wine-{tool}"


def wine_env(root: Path, tool: str) -> dict[str, str]:
    """The environment korvel.exe runs in: the given display and prefix, or
    a private desktop of the tool's own."""
    env = dict(os.environ)
    if not env.get("DISPLAY"):
        where = private_desktop(root, tool)
        started = subprocess.run([str(root / "tools" / "wine-desktop"), "start", str(where)],
                                 stdin=subprocess.DEVNULL, stdout=sys.stderr)
        if started.returncode != 0:
            raise RuntimeError(f"tools/{tool}: the desktop did not start")
        env.update(read_env_file(where / "env"))
        print(f"tools/{tool}: on display {env['DISPLAY']}", file=sys.stderr, flush=True)
    elif not env.get("WINEPREFIX"):
        env["WINEPREFIX"] = str(root / "build" / "wine-play")
    env.setdefault("WINEDEBUG", "-all")
    return env


def windows_build(root: Path) -> bool:
    """Makes build/windows when korvel.exe or kvhook.dll is missing; true when they are there."""
    built = root / "build" / "windows"
    if (built / "korvel.exe").is_file() and (built / "kvhook.dll").is_file():
        return True
    return subprocess.run([str(root / "tools" / "build-windows")], stdin=subprocess.DEVNULL,
                          stdout=sys.stderr).returncode == 0


def record(root: Path, args: list[str]) -> int:
    design, args = take_design("record", args)
    if len(args) < 2 or args[0] in ("-h", "--help"):
        raise Refused(None)
    out = Path(args[0])
    folder = out.parent.resolve() if out.parent.is_dir() else None
    if folder is None:
        raise Refused(f"tools/record: no folder for {out}")
    if not os.access(folder, os.W_OK):
        raise Refused(f"tools/record: can't write to {folder}")
    if not windows_build(root):
        return 1
    private = not os.environ.get("DISPLAY")
    env = wine_env(root, "record")
    try:
        status = subprocess.run(["wine", str(root / "build" / "windows" / "korvel.exe"), "/record", *design,
                                 out.name, *args[1:]], cwd=folder, env=env).returncode
    finally:
        # The private desktop ends with the recording, and the program
        # recorded with it; on the author's own display the program stays.
        if private:
            subprocess.run([str(root / "tools" / "wine-desktop"), "stop", str(private_desktop(root, "record"))],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            print(f"tools/record: the desktop on display {env['DISPLAY']} is stopped, and what ran on it",
                  file=sys.stderr, flush=True)
    if status == 0 and not private:
        print(f"tools/record: {args[1]} stays open on display {env['DISPLAY']}; close it as usual",
              file=sys.stderr, flush=True)
    if status != 0:
        print(f"tools/record: the recorder ended with {status}", file=sys.stderr)
        return status
    print(f"recorded {out}", flush=True)
    return subprocess.run([str(root / "tools" / "check"), str(folder / out.name)]).returncode


def spy(root: Path, args: list[str]) -> int:
    design, args = take_design("spy", args)
    if args:
        raise Refused(None if args[0] in ("-h", "--help") else f"tools/spy: no arguments but --design, not {args[0]!r}")
    if not windows_build(root):
        return 1
    env = wine_env(root, "spy")
    return subprocess.run(["wine", str(root / "build" / "windows" / "korvel.exe"), "/spy", *design],
                          env=env, stdin=subprocess.DEVNULL).returncode


def main(root: str, tool: str, args: list[str]) -> int:
    """Runs tools/record or tools/spy; returns the exit code."""
    tools: dict[str, tuple[Callable[[Path, list[str]], int], str]] = {"record": (record, RECORD_USAGE), "spy": (spy, SPY_USAGE)}
    run, usage = tools[tool]
    if args in (["-h"], ["--help"]):
        print(usage)
        return 0
    try:
        return run(Path(root), args)
    except Refused as e:
        if e.args[0]:
            print(e.args[0], file=sys.stderr)
        print(usage, file=sys.stderr)
        return 2
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
