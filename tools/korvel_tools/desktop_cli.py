"""The command line of tools/wine-desktop: start, stop, env, init, pids, tidy, linger (and linger's reap), and the pool's run and stop-all."""

import os
import re
import shutil
import signal
import subprocess
import sys
from types import FrameType

from .desktop import Desktop, DesktopError, log
from .pool import Pool

SKIPPED = 77  # what `run` and `init` end with when a --needs file or program is missing (CTest's SKIP_RETURN_CODE)
RUN_KEEP = 300  # seconds a desktop that `run` used stays up for the next one

# What --dpi accepts: Windows' own settings run from 96 (100 %) to 480 (500 %);
# below 96 nothing is legible.
MIN_DPI, MAX_DPI = 96, 480


def usage(program: str) -> int:
    print(f"usage: {program} start|stop|env|init|pids|tidy DIR", file=sys.stderr)
    print(f"       {program} start [--tidy] [--dpi N] DIR", file=sys.stderr)
    print(f"       {program} linger DIR SECONDS", file=sys.stderr)
    print(f"       {program} init [--needs FILE]... [--needs-program NAME]... [--dpi N] DIR", file=sys.stderr)
    print(f"       {program} run [--needs FILE]... [--needs-program NAME]... POOL COMMAND [ARGS...]",
          file=sys.stderr)
    print(f"       {program} stop-all POOL", file=sys.stderr)
    return 2


def main(program: str, args: list[str], entry_point: str) -> int:
    """Runs one command; returns the exit code."""
    if len(args) < 2:
        return usage(program)
    cmd, args = args[0], args[1:]
    if cmd in ("run", "init"):
        args, missing = take_needs(args)
        if missing:
            print(f"skipped: {missing}", flush=True)
            return SKIPPED
    if cmd in ("run", "stop-all"):
        if cmd == "stop-all" and len(args) != 1:
            return usage(program)
        try:
            if cmd == "run":
                return run_on_slot(program, args, entry_point)
            return stop_all(args[0], entry_point)
        except DesktopError as e:
            log(str(e))
            return 1
    tidy_on_reuse = False
    dpi: int | None = None
    while cmd in ("start", "init") and args and args[0] in ("--tidy", "--dpi"):
        if args[0] == "--tidy" and cmd == "start":
            tidy_on_reuse = True
            args = args[1:]
        elif args[0] == "--dpi" and len(args) > 1 and re.fullmatch(r"[0-9]+", args[1]) \
                and MIN_DPI <= int(args[1]) <= MAX_DPI:
            dpi = int(args[1])
            args = args[2:]
        else:
            return usage(program)
    if not args:
        return usage(program)
    expected = {"linger": 2, "reap": 3}.get(cmd, 1)
    if len(args) != expected or (cmd == "linger" and not re.fullmatch(r"[0-9]+", args[1])):
        return usage(program)
    desktop = Desktop(args[0], entry_point=entry_point, dpi=dpi)
    try:
        return run(desktop, cmd, args, tidy_on_reuse, program)
    except DesktopError as e:
        log(str(e))
        return 1


def run(desktop: Desktop, cmd: str, args: list[str], tidy_on_reuse: bool, program: str) -> int:
    if cmd == "start":
        desktop.lock()
        text = desktop.start(tidy_on_reuse)
        if text is None:
            return 1
        sys.stdout.write(text)
    elif cmd == "stop":
        desktop.lock()
        desktop.stop()
    elif cmd == "env":
        if not desktop.running():
            log(f"not running at {desktop.dir}")
            return 1
        sys.stdout.write(desktop.env_text())
    elif cmd == "tidy":
        desktop.lock()
        return 0 if desktop.tidy() else 1
    elif cmd == "linger":
        desktop.lock(create=False)
        if desktop.running():
            desktop.linger(int(args[1]))
    elif cmd == "reap":
        desktop.reap(float(args[1]), args[2])
    elif cmd == "pids":
        for pid in desktop.pids():
            print(f"{pid} {desktop.procs.cmdline_text(pid)}")
    elif cmd == "init":
        desktop.lock()
        desktop.init_prefix()
        if desktop.dpi is not None:
            desktop.set_dpi(desktop.dpi)
    else:
        return usage(program)
    return 0


def take_needs(args: list[str]) -> tuple[list[str], str]:
    """The leading --needs FILE and --needs-program NAME options taken off
    `args`: the rest, and what is missing of them as the reason of a skip
    ("" when nothing is).  A missing file is a build that was not made
    (the Windows build, say), a missing program one that is not installed
    (Wine on a machine that only builds natively)."""
    files: list[str] = []
    programs: list[str] = []
    while len(args) >= 2 and args[0] in ("--needs", "--needs-program"):
        (files if args[0] == "--needs" else programs).append(args[1])
        args = args[2:]
    reasons: list[str] = []
    missing_files = [f for f in files if not os.path.exists(f)]
    if missing_files:
        reasons.append(f"{', '.join(missing_files)} missing (a build that was not made)")
    missing_programs = [p for p in programs if not shutil.which(p)]
    if missing_programs:
        reasons.append(f"not installed: {', '.join(missing_programs)} (tools/install-deps installs them)")
    return args, "; ".join(reasons)


def run_on_slot(program: str, args: list[str], entry_point: str) -> int:
    """`run`: COMMAND on a desktop of its own from the pool, with
    KORVEL_WINE_DIR naming it; the desktop is tidied afterwards and kept for
    the next command (RUN_KEEP seconds).  The exit code is COMMAND's (main
    has already ended with 77 and the reason when a --needs file or
    program is missing)."""
    if len(args) < 2:
        return usage(program)
    pool = Pool(args[0])
    slot = pool.claim(say=log)
    desktop = slot.desktop(entry_point=entry_point)
    desktop.lock()
    try:
        text = desktop.start(tidy_on_reuse=True)
    finally:
        desktop.unlock()
    if text is None:
        return 1
    log(f"on the desktop {desktop.dir}")
    env = dict(os.environ, KORVEL_WINE_DIR=str(desktop.dir))
    child = subprocess.Popen(args[1:], env=env)

    def passed_on(signum: int, frame: FrameType | None) -> None:
        child.send_signal(signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, passed_on)
    rc = child.wait()
    desktop.lock()
    try:
        if desktop.tidy() and desktop.running():
            desktop.linger(RUN_KEEP)
        else:
            desktop.stop()
    finally:
        desktop.unlock()
        slot.release()
    return rc if rc >= 0 else 128 - rc


def stop_all(directory: str, entry_point: str) -> int:
    """`stop-all`: stops the desktop of every slot of the pool that nobody
    holds (one in use stays: its run goes on)."""
    for slot in Pool(directory).unclaimed():
        desktop = slot.desktop(entry_point=entry_point)
        desktop.lock()
        try:
            if desktop.running() or desktop.pids():
                desktop.stop()
                log(f"stopped the desktop at {desktop.dir}")
        finally:
            desktop.unlock()
    return 0
