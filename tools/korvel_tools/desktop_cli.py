"""The command line of tools/wine-desktop: start, stop, env, init, pids, tidy, linger (and linger's reap)."""

import re
import sys

from .desktop import Desktop, DesktopError, log

# What --dpi accepts: Windows' own settings run from 96 (100 %) to 480 (500 %);
# below 96 nothing is legible.
MIN_DPI, MAX_DPI = 96, 480


def usage(program):
    print(f"usage: {program} start|stop|env|init|pids|tidy DIR", file=sys.stderr)
    print(f"       {program} start [--tidy] [--dpi N] DIR", file=sys.stderr)
    print(f"       {program} linger DIR SECONDS", file=sys.stderr)
    return 2


def main(program, args, entry_point):
    """Runs one command; returns the exit code."""
    if len(args) < 2:
        return usage(program)
    cmd, args = args[0], args[1:]
    tidy_on_reuse = False
    dpi = None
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


def run(desktop, cmd, args, tidy_on_reuse, program):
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
        if dpi is not None:
            desktop.set_dpi(dpi)
    else:
        return usage(program)
    return 0
