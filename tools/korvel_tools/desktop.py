"""The private desktop: an Xvfb display plus a Wine prefix with one virtual desktop and a persistent server."""

import errno
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import IO, Callable, Sequence

from . import procs as procs_mod
from .waiting import wait_until

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
DESKTOP_TITLE = "Default - Wine desktop"
SCREEN = "1024x768x24"
DEFAULT_DPI = 96  # what a new prefix has

# The desktop's own processes carry this in their environment: the keeper,
# and what Wine starts along with the first program (services.exe and its
# helpers, explorer.exe's desktop).  A program that a run starts inherits
# the environment of whoever started it, so it does not.
DESKTOP_MARK = "KORVEL_DESKTOP_OWN=1"

# Wine's service programs that a run's program may bring up on demand
# (rpcss.exe for COM, say): they belong to the desktop, marked or not.
SERVICE_PROGRAMS = ("services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
                    "wineboot.exe", "winemenubuilder.exe", "conhost.exe")

# The prefix's files that no program writes to (Wine's programs and
# libraries, about 690 MB of a prefix's 695 MB): a slot links them to the
# template's instead of copying them.  Everything else (the registry, the
# users' folders, the .ini files) is copied, so that a slot's settings are
# its own.
SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".nls", ".tlb", ".ds", ".cpl",
                   ".acm", ".ax", ".com", ".msstyles")


class DesktopError(Exception):
    """A step of setting the desktop up failed; the message says which."""


def log(message: str) -> None:
    print(f"wine-desktop: {message}", file=sys.stderr, flush=True)


def read_env_file(path: str | os.PathLike[str]) -> dict[str, str]:
    """{name: value} of the `export NAME=value` lines of a desktop's env file."""
    values: dict[str, str] = {}
    for line in Path(path).read_text().splitlines():
        m = re.match(r'\s*export\s+(\w+)=(.*)$', line)
        if m:
            values[m.group(1)] = m.group(2).strip().strip('"')
    return values


# ---- which processes are whose (pure: they read a Procs view only) -----------

def prefix_pids(procs: procs_mod.Procs, prefix: str | os.PathLike[str]) -> list[int]:
    """Every live Wine process whose environment names the prefix: the
    wineserver, services.exe, explorer.exe, winedevice.exe and the programs
    themselves.  Only processes that run one of Wine's programs (wine64, its
    preloader, wineserver64) count: a shell or tool whose environment names
    the prefix is none of its processes (a caller that exported WINEPREFIX,
    and this very process, are such)."""
    entry = f"WINEPREFIX={prefix}".encode()
    found: list[int] = []
    for pid in procs.pids():
        if entry not in procs.environ(pid):
            continue
        exe = procs.exe(pid)
        if exe and os.path.basename(exe).startswith("wine") and procs.alive(pid):
            found.append(pid)
    return found


def program_name(procs: procs_mod.Procs, pid: int) -> str:
    """The base name of the program a process was started as (its first
    argument, after the last / or \\), in lower case."""
    args = procs.cmdline(pid)
    return re.split(r"[\\/]", args[0])[-1].lower() if args else ""


def desktop_own(procs: procs_mod.Procs, pid: int, marked: set[int]) -> bool:
    """Whether pid belongs to the desktop rather than to a run: the server,
    a process started with the mark, or one of Wine's service programs."""
    if pid in marked:
        return True
    program = program_name(procs, pid)
    return program.startswith("wineserver") or program in SERVICE_PROGRAMS


def leftovers(procs: procs_mod.Procs, pids: list[int]) -> tuple[list[int], list[int]]:
    """(programs, guards): what runs left among the prefix's processes
    `pids`.  A player's guard (kvguard.exe) is kept apart: it goes last."""
    marked = {pid for pid in pids if procs.has_env(pid, DESKTOP_MARK)}
    left: list[int] = []
    guards: list[int] = []
    for pid in pids:
        if desktop_own(procs, pid, marked):
            continue
        args = procs.cmdline(pid)
        if args and args[0].lower().endswith("kvguard.exe"):
            guards.append(pid)
        else:
            left.append(pid)
    return left, guards


def copy_prefix(template: str | os.PathLike[str], target: str | os.PathLike[str]) -> None:
    """A prefix at target made from the one at template: Wine's own
    programs and libraries hard-linked, the rest copied (taking about a
    tenth of a second where wineboot takes six to eight)."""
    source_dir, target_dir = Path(template), Path(target)
    for top, dirs, files in os.walk(source_dir):
        rel = Path(top).relative_to(source_dir)
        if rel == Path("."):
            # The template's own state (its lock, logs, the server's socket
            # name) is not part of the prefix.
            files = [f for f in files if f.endswith(".reg") or f == ".update-timestamp"]
            dirs[:] = [d for d in dirs if d in ("drive_c", "dosdevices")]
        (target_dir / rel).mkdir(parents=True, exist_ok=True)
        for name in dirs:
            source = Path(top) / name
            if source.is_symlink():
                dest = target_dir / rel / name
                if not dest.is_symlink():
                    os.symlink(os.readlink(source), dest)
        for name in files:
            source, dest = Path(top) / name, target_dir / rel / name
            if dest.exists() or dest.is_symlink():
                dest.unlink()
            if source.is_symlink():
                os.symlink(os.readlink(source), dest)
            elif name.lower().endswith(SHARED_SUFFIXES):
                try:
                    os.link(source, dest)
                except OSError as e:
                    if e.errno not in (errno.EXDEV, errno.EPERM, errno.EMLINK):
                        raise
                    shutil.copy2(source, dest)
            else:
                shutil.copy2(source, dest)


# ---- the desktop ---------------------------------------------------------------

class Desktop:
    """The desktop whose state lives in `directory` (the prefix, its env
    file, the Xvfb's pid, logs).  Every program is started with the
    prefix's environment, with nothing but logs and /dev/null open, and
    with no terminal (a new session): a caller waiting for our output
    (CTest) is not held up by them, and no lock stays held by them."""

    def __init__(self, directory: str | os.PathLike[str], procs: procs_mod.Procs | None = None,
                 entry_point: str | os.PathLike[str] | None = None, dpi: int | None = None,
                 template: str | os.PathLike[str] | None = None) -> None:
        self.dir = Path(os.path.realpath(directory))
        self.dpi = dpi  # dots per inch to give the prefix; None: leave it as it is
        # A prefix made once that a new prefix here is copied from (a pool's
        # slots); None: wineboot makes it.
        self.template = Path(template) if template is not None else None
        self.procs = procs or procs_mod.Procs()
        self.entry_point = entry_point  # the program that "reap" runs, for linger
        self.env = dict(os.environ)
        self.env.update(WINE_ENV, WINEPREFIX=str(self.dir))
        self.linger_was_pending = False
        self.window_missing = False  # the last start failed only for want of the desktop's window
        self._lock_fd: int | None = None
        self.say: Callable[[str], object] = log  # where the messages go; a caller may collect them


    def file(self, name: str) -> Path:
        return self.dir / name

    # -- the lock ---------------------------------------------------------------

    def lock(self, create: bool = True) -> None:
        """Holds the desktop's lock (the file .lock) until this process ends
        or unlock(); the commands that change the desktop take turns.
        create=False: a missing directory is an error, not made."""
        if create:
            self.dir.mkdir(parents=True, exist_ok=True)
        elif not self.dir.is_dir():
            raise DesktopError(f"no directory {self.dir}")
        fd = os.open(self.file(".lock"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
        fcntl.flock(fd, fcntl.LOCK_EX)
        self._lock_fd = fd

    def unlock(self) -> None:
        if self._lock_fd is not None:
            os.close(self._lock_fd)
            self._lock_fd = None

    # -- starting programs ---------------------------------------------------------

    def _run(self, args: Sequence[str], log_name: str | None = None, env: dict[str, str] | None = None) -> int:
        out: IO[bytes] | int = open(self.file(log_name), "ab") if log_name else subprocess.DEVNULL
        try:
            return subprocess.run(args, env=env or self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, start_new_session=True).returncode
        except FileNotFoundError:
            return 127
        finally:
            if not isinstance(out, int):
                out.close()

    # -- what runs -------------------------------------------------------------------

    def pids(self) -> list[int]:
        return prefix_pids(self.procs, self.dir)

    def xvfb_pid(self) -> int | None:
        try:
            pid = int(self.file("xvfb.pid").read_text().strip())
        except (OSError, ValueError):
            return None
        if self.procs.alive(pid) and "Xvfb" in self.procs.cmdline_text(pid):
            return pid
        return None

    def running(self) -> bool:
        """The env file is there and its Xvfb runs."""
        return self.file("env").is_file() and self.xvfb_pid() is not None

    def server_running(self, pids: list[int] | None = None) -> bool:
        return any("wineserver" in self.procs.cmdline_text(p)
                   for p in (self.pids() if pids is None else pids))

    def no_pids(self) -> bool:
        return not self.pids()

    def desktop_window(self, display: str | None = None) -> bool:
        env = dict(self.env)
        if display:
            env["DISPLAY"] = display
        return self._run(["xdotool", "search", "--name", f"^{DESKTOP_TITLE}$"], env=env) == 0

    def reusable(self) -> bool:
        """Whether the desktop can be used again as it is: its Xvfb, its
        server and its desktop window are there, and its own processes carry
        the mark (one that an older copy of this program started does not,
        and tidying it would end its keeper and explorer.exe: it is started
        anew instead)."""
        if not self.running():
            return False
        pids = self.pids()
        if not pids or not self.server_running(pids):
            return False
        if not any(self.procs.has_env(p, DESKTOP_MARK) for p in pids):
            return False
        if self.dpi is not None and self.prefix_dpi() != self.dpi:
            return False
        display = read_env_file(self.file("env")).get("DISPLAY", "")
        return self.desktop_window(display)

    def env_text(self) -> str:
        return self.file("env").read_text()

    # -- tidying -----------------------------------------------------------------------

    def end_within(self, seconds: float, pids: list[int], quiet: bool = False) -> bool:
        """Waits for the processes to end: killed, they go within
        milliseconds, and tidying is on every run's way."""
        if wait_until(lambda: not any(self.procs.alive(p) for p in pids), seconds, 0.02):
            return True
        if not quiet:
            self.say(f"processes {' '.join(map(str, pids))} did not end")
        return False

    def tidy(self) -> bool:
        """Ends what the runs left on the desktop: the programs they launched
        and did not close, a player that was killed, their helpers.  They are
        killed: nobody is there to answer a program that asks to save its
        work.  A player's guard goes last: once its player is gone, it takes
        the player's cursor clip off the desktop, and then ends by itself.
        False if something would not end."""
        left, guards = leftovers(self.procs, self.pids())
        if left:
            procs_mod.kill(left)
            if not self.end_within(3, left):
                return False
        if guards and not self.end_within(1, guards, quiet=True):
            procs_mod.kill(guards)
            if not self.end_within(3, guards):
                return False
        return True

    # -- lingering -----------------------------------------------------------------------

    def cancel_linger(self) -> None:
        """A start or a later linger replaces or removes linger's token and
        ends the waiting process, which would otherwise outlive its purpose."""
        token = self.file("linger.token")
        if token.exists():
            self.linger_was_pending = True
        token.unlink(missing_ok=True)
        try:
            pid = int(self.file("linger.pid").read_text().strip())
        except (OSError, ValueError):
            return
        finally:
            self.file("linger.pid").unlink(missing_ok=True)
        if self.procs.alive(pid) and "reap" in self.procs.cmdline(pid):
            # A waiting process of the shell version slept in a child.
            procs_mod.kill([c for c in self.procs.children(pid) if self.procs.comm(c) == "sleep"])
            procs_mod.kill([pid])

    def linger(self, seconds: float) -> None:
        """Stops the desktop `seconds` from now, by a process of its own, if
        it still holds the token written here by then."""
        self.cancel_linger()
        token = f"{os.getpid()}-{time.time():.6f}"
        self.file("linger.token").write_text(token + "\n")
        reaper = subprocess.Popen([sys.executable, str(self.entry_point), "reap", str(self.dir),
                                   str(seconds), token], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.file("linger.pid").write_text(f"{reaper.pid}\n")

    def reap(self, seconds: float, token: str) -> None:
        """The process that linger leaves behind: the stop, once the time is
        up, if nothing has used the desktop since."""
        time.sleep(seconds)
        self.lock(create=False)
        try:
            held = self.file("linger.token").read_text().strip()
        except OSError:
            return
        if held == token:
            self.file("linger.token").unlink(missing_ok=True)
            self.file("linger.pid").unlink(missing_ok=True)
            self.stop()

    # -- the prefix ------------------------------------------------------------------------

    def init_prefix(self) -> None:
        """Creates the prefix with its one shared virtual desktop, unless it
        is there already (creating takes about 8 s, reusing nothing)."""
        self.dir.mkdir(parents=True, exist_ok=True)
        if self.file(".korvel-desktop").is_file() and self.file("system.reg").is_file():
            return
        if self.template is not None:
            self.copy_template()
            return
        self.say(f"creating the Wine prefix {self.dir} (takes a few seconds)")
        steps = (["wineboot", "-i"],
                 ["wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d",
                  "Default", "/f"],
                 ["wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default",
                  "/d", "1024x768", "/f"])
        for args in steps:
            rc = self._run(args, "wineboot.log")
            if rc != 0:
                raise DesktopError(f"{' '.join(args[:3])} failed with {rc}, see {self.file('wineboot.log')}")
        # The desktop setting applies only to a desktop created after it: end
        # the server that wineboot started so that the next one makes a new one.
        self._run(["wineserver", "-k"])
        wait_until(self.no_pids, 15, 0.1)
        self.file(".korvel-desktop").touch()

    def copy_template(self) -> None:
        """The prefix as a copy of the template, which is made first if it
        is not there (under its own lock: slots started together make it once)."""
        assert self.template is not None
        source = Desktop(self.template, procs=self.procs)
        source.say = self.say
        if self.env.get("DISPLAY"):
            source.env["DISPLAY"] = self.env["DISPLAY"]
        source.lock()
        try:
            source.init_prefix()
            copy_prefix(source.dir, self.dir)
        finally:
            source.unlock()
        self.file(".korvel-desktop").touch()

    def prefix_dpi(self) -> int:
        """The dots per inch that set_dpi gave the prefix (96, Wine's own, when none)."""
        try:
            return int(self.file(".korvel-dpi").read_text().strip())
        except (OSError, ValueError):
            return DEFAULT_DPI

    def set_dpi(self, dpi: int) -> None:
        """Gives the prefix `dpi` dots per inch, with its server ended (the
        desktop and each program read it as they start).  This Wine takes the
        system's DPI from HKCU\\Control Panel\\Desktop\\LogPixels; the font
        code's copy in HKEY_CURRENT_CONFIG\\Software\\Fonts is set alike, so
        that both agree.  Nothing changes when the prefix has it already."""
        if self.prefix_dpi() == dpi:
            return
        self.say(f"setting the Wine prefix {self.dir} to {dpi} dots per inch")
        for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
            args = ["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
            rc = self._run(args, "wineboot.log")
            if rc != 0:
                raise DesktopError(f"{' '.join(args[:5])} failed with {rc}, see {self.file('wineboot.log')}")
        self._run(["wineserver", "-k"])
        wait_until(self.no_pids, 15, 0.1)
        self.file(".korvel-dpi").write_text(f"{dpi}\n")

    # -- start and stop ----------------------------------------------------------------------

    def stop(self) -> None:
        """Ends the server, every process of the prefix and the Xvfb."""
        self.cancel_linger()
        self._run(["wineserver", "-k"])
        if not wait_until(self.no_pids, 10, 0.1):
            # Left over after the server went: winedevice.exe ignores TERM.
            procs_mod.kill(self.pids())
            wait_until(self.no_pids, 5, 0.1)
        xpid = self.xvfb_pid()
        if xpid:
            procs_mod.kill([xpid], signal.SIGTERM)
            ended = xpid
            if not wait_until(lambda: not self.procs.alive(ended), 5, 0.1):
                procs_mod.kill([ended])
                wait_until(lambda: not self.procs.alive(ended), 5, 0.1)
        for name in ("env", "xvfb.pid", "display", "keeper.fifo"):
            self.file(name).unlink(missing_ok=True)

    def start(self, tidy_on_reuse: bool = False) -> str | None:
        """Starts the desktop, or reuses the running one; returns the env
        file's text, or None after a failure (said on stderr)."""
        self.dir.mkdir(parents=True, exist_ok=True)
        self.cancel_linger()
        # A desktop handed over by linger was tidied when its last run ended;
        # any other may hold what a killed run left.
        if self.reusable() and (not tidy_on_reuse or self.linger_was_pending or self.tidy()):
            self.say(f"already running ({self.file('env')})")
            return self.env_text()
        # Something half there (a crashed run): clear it before starting anew.
        self.stop()
        # A desktop whose window does not come (a server of the prefix still
        # going away as the new one starts, under load) is started once more.
        text = self._start_anew()
        if text is None and self.window_missing:
            self.say("starting the desktop once more")
            self.stop()
            text = self._start_anew()
        return text

    def _start_anew(self) -> str | None:
        """Starts Xvfb, the prefix's server and its desktop; the env file's
        text, or None (said on stderr; window_missing: only the desktop's
        window did not come)."""
        self.window_missing = False
        display = self._start_xvfb()
        if display is None:
            return None
        self.env["DISPLAY"] = display
        try:
            self.init_prefix()
            if self.dpi is not None:
                self.set_dpi(self.dpi)
        except DesktopError:
            self.stop()
            raise

        # Debian's wrapper passes -p0; the -p after it keeps the server alive
        # between programs, so each later start costs about 0.05 s.
        self._run(["wineserver", "-p"], "wineserver.log")
        if not wait_until(self.server_running, 5, 0.1):
            self.say("wineserver did not start")
            self.stop()
            return None
        self._start_keeper()
        # Within a second or so as a rule; longer when many desktops start at once.
        if not wait_until(self.desktop_window, 30, 0.1):
            self.say("the Wine desktop window did not appear")
            self.window_missing = True
            self.stop()
            return None
        text = (f"export DISPLAY={display}\n"
                f"export WINEPREFIX={self.dir}\n"
                f"export WINEDEBUG={WINE_ENV['WINEDEBUG']}\n"
                f"export WINEDLLOVERRIDES=\"{WINE_ENV['WINEDLLOVERRIDES']}\"\n")
        self.file("env").write_text(text)
        return text

    def _start_xvfb(self) -> str | None:
        """Starts the Xvfb on a free display; its name (":N"), or None."""
        self.file("display").unlink(missing_ok=True)
        env = {k: v for k, v in self.env.items()
               if k not in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")}
        # -displayfd picks a free display and writes its number once it is ready.
        with open(self.file("display"), "wb") as shown, open(self.file("xvfb.log"), "wb") as out:
            fd = shown.fileno()
            try:
                xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd), "-screen", "0", SCREEN,
                                         "-nolisten", "tcp"], env=env, pass_fds=(fd,),
                                        stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, start_new_session=True)
            except FileNotFoundError as e:
                out.write(f"{e}\n".encode())
                xvfb = None
        if xvfb:
            self.file("xvfb.pid").write_text(f"{xvfb.pid}\n")

        def shown_number() -> str:
            try:
                return self.file("display").read_text().strip()
            except OSError:
                return ""
        if not xvfb or not wait_until(shown_number, 10, 0.1):
            self.say(f"Xvfb did not start, see {self.file('xvfb.log')}")
            self.stop()
            return None
        return ":" + shown_number()

    def _start_keeper(self) -> None:
        """A program that never ends keeps the desktop (explorer.exe) alive
        between the programs that tests run: otherwise it goes with the last
        window, and Wine, which learns where the X pointer is only from
        motion over its windows, forgets the cursor position with it.  cmd's
        "pause" waits on a FIFO that it holds open for writing itself, so
        for ever.  Being the first program, it also brings up services.exe
        and its helpers, which inherit the open descriptors of whoever
        starts them and keep them for the server's life: here nothing but
        logs is open."""
        fifo = self.file("keeper.fifo")
        fifo.unlink(missing_ok=True)
        os.mkfifo(fifo)
        env = dict(self.env)
        name, value = DESKTOP_MARK.split("=", 1)
        env[name] = value
        fd = os.open(fifo, os.O_RDWR)
        try:
            with open(self.file("keeper.log"), "ab") as out:
                subprocess.Popen(["wine", "cmd.exe", "/c", "pause"], env=env, stdin=fd, stdout=out,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            os.close(fd)
