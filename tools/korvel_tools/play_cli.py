"""The command line of tools/play: one script played with korvel.exe under Wine, on its own desktop or a given display."""

import errno
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unicodedata
from pathlib import Path

from . import captions, pool, snapshot, subtitles, workdir, xwin
from .cleanup import Cleanup
from .desktop import WINE_ENV, Desktop, DesktopError, read_env_file
from .keymap import KeymapError
from .record import RECORDING_FAILED, FORMATS, Recorder, RecordError, extension
from .plan import Panel, Plan, PlanError, Viewer, take_option
from .trace import Progress, TraceFollower

USAGE = """\
usage: tools/play [OPTIONS] [SCRIPT]
       tools/play --all-paths [OPTIONS] SCRIPT
       tools/play --stop

Plays SCRIPT (default examples/notepad-hello.txt) with korvel.exe under
Wine, in the script's own directory.

  --record FILE   records the desktop from before the first step to the
                  end of the run, with the cursor; the format follows the
                  extension: .mp4, .webm or .gif (needs DISPLAY unset or an
                  X display that ffmpeg can read); beside it FILE's name
                  with .vtt: subtitles, a cue for each caption and each
                  panel's words; the panels are the chapters of an .mp4
                  or .webm
  --captions      burns into the recording a caption for each key pressed
                  with a prefix or by name (Ctrl+End, Enter, F1), each click
                  and each of the viewer's panel actions, for 0.6 s at least
  --idle-limit S  shortens to at most S seconds every stretch of the
                  recording in which no pixel changes (a caret blinking at
                  its steady beat is no change); captions are never cut
  --snapshot FILE writes at the end of the run (after an error: at the
                  failure) what it leaves on the screen: each window it
                  launched or found and its dialogs, with the text of their
                  edit and rich edit controls, the items of their lists,
                  combo boxes, tree and list views, the states of their
                  check and radio buttons and the focus (README.md)
  --expect FILE   compares that snapshot with FILE: a difference is shown
                  as a unified diff on stdout and the exit code is 1; a
                  line of FILE that begins with ~ is a regular expression
                  that the snapshot's line must match whole (a time, a date)
  --trace FILE    keeps the player's trace of the run in FILE: one event a
                  line (README.md lists them)
  --workdir DIR   plays in DIR (the script copied there if it is not); by
                  default a headless run plays in a scratch copy of the
                  script's folder, so that what it saves is gone after it
  --all-paths     plays SCRIPT once for each plan that tools/dry-run --paths
                  gives (every menu item taken at least once), headless, and
                  prints a line per plan: the plan, the exit code, the
                  screenshot (or the recording, FILE-PLAN.EXT)
  -j N            with --all-paths: plays N plans at once, each on a desktop
                  of its own, with a progress line per plan (default: as
                  many as the machine's processors and memory hold)
  --stop          stops every desktop kept from earlier runs, and plays nothing
  -h, --help      this text

The viewer's plan: what a viewer does at the panels, with real clicks and
keys (the same options and meanings as tools/dry-run's):

  --choose LIST     the menu items to take, one per menu panel in turn
                    ("2,1"); 0 or none left: the first offered item
  --fill N=TEXT     types TEXT into field N of every form that offers it;
                    repeat for more fields
  --stop-at-panel N presses Stop on the Nth panel
  --read SECONDS    how long each panel stays in view before the viewer
                    acts (default: its words at 200 a minute, at least 1.5 s)

With any of them every panel is answered: it stays in view for its reading
time, the fields are typed at a person's pace, the menu item is clicked,
then Continue.  Without them, a panel on a display waits for whoever
watches (the progress line says so); headless, where nobody can answer
it, the first panel that waits ends the run at once with exit code 4 and
a message that names its line and the options that answer it.

With DISPLAY unset it plays on a private Xvfb + Wine desktop, prints the
path of a screenshot taken at the end, before anything is ended (or of the
error message box) and answers an error's message box itself.  Each such
run takes a desktop of its own from the checkout's pool (build/desktops,
or the folder KORVEL_DESKTOPS names): runs started together play side by
side, up to as many as the machine holds (two a processor, at least 8,
within the memory), and only a run beyond that waits for a desktop.  A
desktop stays up for KORVEL_PLAY_KEEP seconds (default 300) after the
run, with what the run left on it closed, so that the next run starts at
once; 0 stops it with the run.  Exit code: the player's, 0 when the script
ran to its end or was stopped, 1 after an error or when --expect found a
difference; 2 for a wrong command line, setting or name (found before
anything starts); 3 when the script ran but the recording failed (the
message says what; the video is left as it was and the raw capture is
kept, its path printed); 4 when a panel waited for a viewer who is not
there (headless, without a plan); 124 when KORVEL_PLAY_TIMEOUT (default
300 s, 0: no limit) ran out.  A screenshot that could not be saved is only
a warning: stdout stays empty and the exit code is the player's.

KORVEL_PLAY_KEEP and KORVEL_PLAY_TIMEOUT are whole numbers of seconds.
SCRIPT may be named in any language; refused are names that Windows
cannot open: not UTF-8, with a control character or one of < > : " | ? *
\\, ending in a dot or a blank, or a device such as con.txt or nul.

The recording's folder must be writable: it is tried before the run.
"recorded FILE" is printed only once ffprobe has opened FILE and found a
video stream with a duration; FILE gets the mode the umask leaves.  The
raw capture is written as it is taken: one cut short plays up to there.

Ctrl+C, SIGTERM and SIGHUP (a closed terminal) end the run alike: the
capture, the player and the desktop end, an older video is kept; exit
code 130, 143 or 129.
"""

NO_VIEWER = 4  # a panel waited for a viewer who is not there
TIMED_OUT = 124

ERROR_CAPTION = "Error"  # what Wine's MessageBox shows without a caption
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$",
           *(f"COM{i}" for i in range(1, 10)), *(f"LPT{i}" for i in range(1, 10))}


class Refused(Exception):
    """A wrong command line, setting or name: said, and the exit code is 2."""


def say(message):
    print(f"play: {message}", file=sys.stderr, flush=True)


# ---- what the command line and the environment name --------------------------

class Options:
    def __init__(self):
        self.script = self.record = self.snapshot = self.expect = self.trace = None
        self.workdir = None  # --workdir DIR: the folder the run plays in
        self.stop = self.all_paths = self.captions = False
        self.idle_limit = None
        self.jobs = None  # --all-paths -j N
        self.plan = Plan()


def parse_args(args):
    """The command line as Options; Refused, or SystemExit(0) for --help."""
    options = Options()
    rest = list(args)
    valued = {"--record": "record", "--snapshot": "snapshot", "--expect": "expect", "--trace": "trace",
              "--workdir": "workdir"}
    while rest:
        arg = rest.pop(0)
        name, eq, inline = arg.partition("=")
        if arg in ("-h", "--help"):
            sys.stdout.write(USAGE)
            raise SystemExit(0)
        try:
            if take_option(arg, rest, options.plan):
                continue
        except PlanError as e:
            raise Refused(str(e))
        if name in valued:
            if eq:
                value = inline
            elif rest:
                value = rest.pop(0)
            else:
                raise Refused(f"{name} needs a file name")
            setattr(options, valued[name], value or None)
        elif arg == "--stop":
            options.stop = True
        elif arg == "--all-paths":
            options.all_paths = True
        elif arg == "--captions":
            options.captions = True
        elif arg == "-j" or (arg.startswith("-j") and arg[2:].isdigit()):
            value = arg[2:] or (rest.pop(0) if rest else "")
            if not re.fullmatch(r"[1-9][0-9]{0,3}", value):
                raise Refused(f"-j takes the number of plans to play at once (1 or more), not \"{value}\"")
            options.jobs = int(value)
        elif name == "--idle-limit":
            value = inline if eq else (rest.pop(0) if rest else "")
            if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", value) or not 0.1 <= float(value) <= 3600:
                raise Refused(f"--idle-limit takes the seconds (0.1 to 3600) that a stretch without change "
                              f"may last in the video, not \"{value}\"")
            options.idle_limit = float(value)
        elif arg == "--":
            if rest:
                if options.script or len(rest) != 1:
                    raise Refused("one script at a time")
                options.script = rest[0]
            break
        elif arg.startswith("-") and len(arg) > 1:
            raise Refused(f"unknown option {arg} (see tools/play --help)")
        else:
            if options.script:
                raise Refused(f"one script at a time: {options.script} and {arg}")
            options.script = arg
    options.script = options.script or None
    return options


def seconds_setting(name, default):
    """A whole number of seconds from the environment, or the default when
    it is unset or empty; anything else is refused before the desktop starts."""
    value = os.environ.get(name) or str(default)
    if not re.fullmatch(r"[0-9]{1,9}", value):
        raise Refused(f'{name} must be a whole number of seconds (0 to 999999999), not "{value}"')
    return int(value)


def posix_dirname(path):
    """dirname(1): "a.txt" -> ".", "d/" -> ".", "/a/b/" -> "/a"."""
    stripped = path.rstrip("/") or ("/" if path.startswith("/") else "")
    if "/" not in stripped:
        return "." if stripped != "/" else "/"
    head = stripped.rsplit("/", 1)[0].rstrip("/")
    return head or "/"


def posix_basename(path):
    stripped = path.rstrip("/")
    return stripped.rsplit("/", 1)[-1] if stripped else ("/" if path else "")


def check_script_name(name):
    """The player opens the script by the name it is given, in the script's
    folder, as Windows would: refused here is every name that it could not
    open (or would open as something else), before anything starts."""
    try:
        os.fsencode(name).decode("utf-8")
    except UnicodeDecodeError:
        raise Refused(f'the script name "{name}" is not valid UTF-8: the player could not open it')
    if any(unicodedata.category(c) == "Cc" for c in name):
        raise Refused("a script name cannot hold a tab, a line feed or another control character: "
                      f'"{name}"')
    if '"' in name:
        raise Refused(f'a script name cannot hold a double quote: "{name}"')
    if any(c in name for c in '<>:|?*\\'):
        raise Refused("a script name cannot hold any of < > : | ? * \\ (Windows has no such names): "
                      f'"{name}"')
    if name.endswith((".", " ")):
        raise Refused(f'a script name cannot end in a dot or a blank (Windows drops them): "{name}"')
    # "con.txt", "nul", "com1.log", ...: a device in every folder on Windows.
    base = name.split(".", 1)[0].rstrip(" ")
    if base.upper() in DEVICES:
        raise Refused(f'"{name}" names the device {base} on Windows, not a file: rename the script')


def check_script(script):
    """(absolute folder, name) of the script; Refused when it cannot be played."""
    folder, name = posix_dirname(script), posix_basename(script)
    if not os.path.isdir(folder):
        raise Refused(f'no folder "{folder}" (for the script "{script}")')
    if not os.path.lexists(script) or not os.path.exists(script):
        raise Refused(f'no script "{script}"')
    if os.path.isdir(script):
        raise Refused(f'"{script}" is a folder, not a script file')
    if not os.path.isfile(script) or not os.access(script, os.R_OK):
        raise Refused(f'"{script}" is not a readable file')
    folder = os.path.abspath(folder)
    check_script_name(name)
    return folder, name


def check_record(record):
    """The recording's absolute path; its folder is written to for real, so
    that a read-only place is found now and not after the whole run."""
    if extension(record) not in FORMATS:
        raise Refused(f"--record {record}: the name must end in .mp4, .webm or .gif")
    if os.path.isdir(record):
        raise Refused(f"--record {record} is a folder: name the video file")
    folder = posix_dirname(record)
    if not os.path.isdir(folder):
        raise Refused(f'no folder "{folder}" for the recording')
    folder = os.path.abspath(folder)
    record = os.path.join(folder, posix_basename(record))
    try:
        fd, trial = tempfile.mkstemp(prefix=".play-trial-", dir=folder)
    except OSError as e:
        raise Refused(f'--record {record}: cannot write into "{folder}" ({e.strerror})')
    os.close(fd)
    os.unlink(trial)
    if os.path.lexists(record) and (not os.path.isfile(record) or not os.access(record, os.W_OK)):
        raise Refused(f"--record {record}: it exists and is not a file that can be replaced")
    return record


# ---- the run ---------------------------------------------------------------------

class Run:
    def __init__(self, root, script_dir, script_name, record, keep, time_limit):
        self.root = Path(root)
        self.script_dir, self.script_name = script_dir, script_name
        self.record, self.keep, self.time_limit = record, keep, time_limit
        # On a display: the prefix build/wine-play, one run at a time (one
        # display, one focus).  Headless: a slot of the pool, claimed below.
        self.prefix = self.root / "build" / "wine-play"
        self.shots = self.root / "build" / "play"
        self.entry_point = self.root / "tools" / "wine-desktop"
        self.desktop = Desktop(self.prefix, entry_point=self.entry_point)
        self.pool = pool.Pool(pool.default_dir(self.root))
        self.cleanup = Cleanup()
        self.rc = None  # stays None if the run is interrupted: its desktop is not kept
        self.shot = None
        self.shot_taken = False
        self.own_desktop = False
        self.lock_fd = None
        self.recorder = None
        self.capture_told = False
        self.plan = Plan()
        self.snapshot_file = self.expect_file = self.trace_file = None
        self.windows = []  # the windows the run launched or found, as the trace names them
        self.snapshot = None  # what they showed at the end
        self.focus = None  # the focus at an error, as the trace names it
        self.process = None
        self.forced_rc = None  # the run was ended from here: no viewer, or the time limit
        self.open_panel = None
        self.viewer = None
        self.deadline = None
        self.print_shot = True
        self.captions = False
        self.idle_limit = None
        self.screen_height = None
        self.caret = None  # the caret's screen rectangle as the trace last gave it
        self.life = None  # (the open panel's life in the recording, its Panel)
        self.workdir = None  # --workdir DIR, else headless: a scratch copy of the script's folder

    def take_prefix_lock(self):
        """On a display: one run at a time in the checkout's prefix; no
        program started below inherits the lock, and the run's end releases it."""
        self.prefix.mkdir(parents=True, exist_ok=True)
        fd = os.open(self.prefix / ".play-lock", os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC,
                     0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            say(f"another tools/play run is using {self.prefix}; waiting for it to end")
            fcntl.flock(fd, fcntl.LOCK_EX)
        self.lock_fd = fd
        self.cleanup.push(os.close, fd)

    def take_slot(self):
        """Headless: a desktop of the pool's that no other run holds, for as
        long as this run lasts (released after the desktop's hand-over)."""
        slot = self.pool.claim(say=say)
        self.cleanup.push(slot.release)
        self.prefix = slot.dir
        self.desktop = slot.desktop(entry_point=self.entry_point)

    def release_desktop(self):
        """A desktop whose run ended by itself is kept for the next run,
        without what this one left on it; any other is stopped."""
        self.desktop.lock()
        try:
            if self.keep > 0 and self.rc in (0, 1, NO_VIEWER) and self.desktop.tidy():
                if self.desktop.running():
                    self.desktop.linger(self.keep)
            else:
                self.desktop.stop()
        finally:
            self.desktop.unlock()

    def take_desktop(self):
        if not os.environ.get("DISPLAY"):
            self.own_desktop = True
            self.take_slot()
            # "already running" is no news here: the messages are shown on
            # failure.  --tidy: whatever an earlier run left, if it was
            # killed before it could tidy and hand the desktop over.
            said, told = [], self.desktop.say
            self.desktop.say = said.append
            self.desktop.lock()
            try:
                text = self.desktop.start(tidy_on_reuse=True)
            except DesktopError as e:
                said.append(str(e))
                text = None
            finally:
                self.desktop.unlock()
                self.desktop.say = told
            if text is None:
                for message in said:
                    print(f"wine-desktop: {message}", file=sys.stderr)
                raise SystemExit(1)
            self.cleanup.push(self.release_desktop)
            os.environ.update(read_env_file(self.prefix / "env"))
        elif not os.environ.get("WINEPREFIX"):
            self.take_prefix_lock()
            self.desktop.lock()
            try:
                self.desktop.init_prefix()
            finally:
                self.desktop.unlock()
            os.environ.update(WINE_ENV, WINEPREFIX=str(self.desktop.dir))

    def play_folder(self, run_dir: Path) -> str:
        """The folder the player plays in: --workdir's, else headless a
        scratch copy of the script's folder in the run's own folder (what
        the run saves there goes with it), else the script's folder."""
        try:
            if self.workdir:
                return workdir.given_folder(self.workdir, self.script_dir, self.script_name)
            if self.own_desktop:
                return workdir.scratch_copy(self.script_dir, run_dir / "work")
        except workdir.WorkdirError as e:
            say(str(e))
            raise SystemExit(1)
        return self.script_dir

    def screenshot(self):
        """Saves the desktop under build/play/; a failure is a warning, never
        the run's failure, and is not tried again."""
        self.shot_taken = True
        stem = self.script_name.rsplit(".", 1)[0] if "." in self.script_name else self.script_name
        file = unused_name(self.shots, f"{stem}-{time.strftime('%Y%m%d-%H%M%S')}", ".png")
        why = xwin.screenshot_checked(file)
        if why is None:
            self.shot = file
        else:
            say(f"warning: the screenshot could not be saved to {file} "
                f"({why or 'no picture was written'}); the run itself is not affected")

    def answer_error_box(self):
        """On our own desktop nobody can answer the message box: once it
        shows, photograph it and press its OK."""
        deadline = time.monotonic() + 10
        while True:
            ids = xwin.search(ERROR_CAPTION)
            if ids:
                break
            if time.monotonic() > deadline:
                return
            time.sleep(0.1)
        time.sleep(0.5)  # the box paints itself
        self.screenshot()
        deadline = time.monotonic() + 20
        tries = 0
        while xwin.search(ERROR_CAPTION) and time.monotonic() < deadline:
            try:
                xwin.xdotool("windowfocus", ids[-1])
                if tries:
                    # A window that came in front after the box (a program
                    # the run launched, showing up late) keeps Wine's
                    # foreground and gets the keys, whatever has the X focus:
                    # a click on the box's caption brings it in front.
                    xwin.xdotool("mousemove", "--window", ids[-1], 40, 6, "click", "1")
            except xwin.XError:
                pass
            tries += 1
            if xwin.focused_title() == ERROR_CAPTION:
                try:
                    xwin.xdotool("key", "Return")
                except xwin.XError:
                    pass
            time.sleep(0.5)

    def check_capture(self, progress):
        """A capture that stopped is said as soon as it is seen, not only at
        the end of a long run."""
        if self.recorder and not self.capture_told and self.recorder.stopped():
            self.capture_told = True
            if progress.on_terminal and progress.line > 0:
                sys.stderr.write("\n")
            say("the capture of the desktop has stopped; the script plays on, the recording has failed")

    def end_player(self, rc):
        """Ends the player from here: the screenshot and the snapshot first,
        so that they show the screen as the run left it."""
        self.forced_rc = rc
        if self.own_desktop and not self.shot_taken:
            time.sleep(0.5)  # a panel that has just opened paints itself
            self.screenshot()
        self.take_snapshot()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def end_process(self):
        """At exit: a player still running (the run was interrupted) is
        ended, on a display as on our own desktop."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def caption(self, text, closes_panel=False):
        """A caption at this moment of the recording (--captions), kept clear
        of the open panel and of the caret the trace gave last: with this key
        or click, or before the viewer's action at a panel (the program shows
        its caret again once the panel has gone).
        One of an action that closes the open panel is placed as with no
        panel, since it is shown after the panel has gone (whether the trace
        has said so yet or not)."""
        if not (self.captions and self.recorder):
            return
        panel = None if closes_panel else self.open_panel
        height = int(xwin.display_size().split("x")[1]) if self.screen_height is None else self.screen_height
        self.screen_height = height
        # A panel whose window's place is traced is kept clear of through its life in the recording.
        panel_ys = ([y for _, y in panel.controls.values()] if panel and panel.controls and not panel.place
                    else None)
        self.recorder.captions.append((self.recorder.clock(), text, panel_ys, self.caret))

    def life_opened(self, panel: Panel | None) -> None:
        """A panel is about to show: its life in the recording begins, with
        the words it shows, for the captions' places and the subtitles."""
        if self.recorder and panel:
            text = subtitles.panel_text(self.script_path, panel.line, panel.kind)
            self.life = (captions.PanelLife(self.recorder.clock(), panel.kind, panel.line, text), panel)
            self.recorder.lives.append(self.life[0])

    def life_closed(self, closed: bool = True) -> None:
        """The trace has gone on past the open panel (or the run has ended
        with it open: `closed` False); its controls tell its place."""
        if self.life:
            life, panel = self.life
            life.ys = [y for _, y in panel.controls.values()]
            life.place = panel.place
            if closed:
                life.closed = self.recorder.clock()
            self.life = None

    def take_caret(self, words):
        """The caret at the end of a key's or a click's line, kept for the
        captions that come without one; a line without it: no caret now."""
        self.caret = captions.caret_from_trace(words)

    def panel_ready(self, panel, progress):
        """A panel is open and shows its controls: the viewer's plan answers
        it; without a plan, a display's viewer is waited for, and headless
        the run ends, since nobody can answer it."""
        self.open_panel = panel
        if not panel.waits_for_viewer():
            return
        if self.plan.given:
            def still_open():
                return self.open_panel is panel and self.process.poll() is None

            def act():
                try:
                    self.viewer.answer(panel, still_open)
                except (xwin.XError, subprocess.TimeoutExpired, KeymapError) as e:
                    say(f"warning: the viewer could not act on the {panel.kind} panel at line {panel.line}: {e}")
            threading.Thread(target=act, daemon=True).start()
            return
        if self.own_desktop:
            progress.end()
            say(f"{self.script_name}:{panel.line}: a {panel.kind} panel waits for a viewer, and nobody is "
                f"there (no display, no viewer's plan); answer it with {panel.options_that_answer()} "
                "(tools/play --help)")
            self.end_player(NO_VIEWER)
        else:
            progress.waiting = f"a {panel.kind} panel (line {panel.line}) waits for the viewer"
            progress.show()

    def follow(self, player, progress):
        """Shows the progress from the player's trace until its "end", and
        carries out the viewer's plan at each panel."""
        def writer_alive():
            return player.poll() is None

        def idle():
            progress.tick()
            self.check_capture(progress)
            if self.deadline and time.monotonic() > self.deadline and self.forced_rc is None:
                progress.end()
                self.end_player(TIMED_OUT)
        self.viewer = Viewer(self.plan, note=self.caption)
        self.cleanup.push(self.viewer.release)
        panel, panels = None, 0
        for event in TraceFollower(self.trace, writer_alive).events(idle=idle):
            words = event.split()
            if event.startswith("control ") and panel:
                try:
                    panel.take_control(words[1:])
                except (ValueError, IndexError):
                    pass
                continue
            if event.startswith("panel place ") and panel:
                try:
                    panel.take_place(words[2:])
                except ValueError:
                    pass
                continue
            if event == "panel ready" and panel:
                self.panel_ready(panel, progress)
                if self.forced_rc is not None:
                    break
                continue
            # Anything else: the panel, if one was open, is gone.
            self.open_panel = None
            self.life_closed()
            if progress.waiting:
                progress.waiting = None
                progress.show()
            if event.startswith("line "):
                number = event[5:].split()
                progress.show(int(number[0]) if number and number[0].isdigit() else 0)
            elif event.startswith("panel ") and len(words) == 5:
                panels += 1
                try:
                    panel = Panel(panels, words[1:])
                except ValueError:
                    panel = None
                self.life_opened(panel)
            elif event.startswith("key ") and len(words) in (3, 7) and words[1].isdigit():
                self.take_caret(words[3:])
                self.caption(captions.key_caption(int(words[1]), words[2]))
                continue
            elif event.startswith("click ") and len(words) >= 4:
                double = words[2] == "double"
                self.take_caret(words[5 if double else 4:])
                self.caption(captions.click_caption(words[1], double))
                continue
            elif event.startswith("window ") and len(words) == 2 and words[1].isdigit():
                self.windows.append(words[1])
            elif event.startswith("focus ") and len(words) == 2 and words[1].isdigit():
                self.focus = words[1]
            elif event.startswith("error "):
                progress.end()
                # The state at the failure: once the box is answered the
                # player closes what it launched.
                self.take_snapshot()
                if self.own_desktop:
                    self.answer_error_box()
            elif event.startswith("end "):
                break
        self.open_panel = None
        self.life_closed(closed=False)
        progress.end()

    def take_snapshot(self):
        """What the run's windows show, through kvsnap.exe on the run's desktop."""
        if self.snapshot is not None or not (self.snapshot_file or self.expect_file):
            return
        helper = self.root / "build" / "windows" / "kvsnap.exe"
        try:
            focus = ["--focus", self.focus] if self.focus else []
            result = subprocess.run(["wine", str(helper), *focus, *self.windows], capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=60)
        except subprocess.TimeoutExpired:
            say("warning: the snapshot could not be taken: kvsnap.exe did not end within 60 s")
            self.snapshot = ""
            return
        if result.returncode != 0:
            say(f"warning: the snapshot could not be taken: kvsnap.exe ended with {result.returncode}")
        self.snapshot = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def compare_snapshot(self):
        """Writes --snapshot, compares with --expect; 1 when they differ."""
        if self.snapshot is None:
            return 0
        if self.snapshot_file:
            Path(self.snapshot_file).write_text(self.snapshot, encoding="utf-8")
            say(f"snapshot written to {self.snapshot_file}")
        if not self.expect_file:
            return 0
        expected = Path(self.expect_file).read_text(encoding="utf-8", errors="replace")
        diff = snapshot.compare(expected, self.snapshot, self.expect_file)
        if diff is None:
            say(f"the snapshot matches {self.expect_file}")
            return 0
        sys.stdout.writelines(diff)
        sys.stdout.flush()
        say(f"the snapshot differs from {self.expect_file}")
        return 1

    def play(self):
        # The run's own small files (the player's trace, the tools' logs)
        # are kept off build/play: with that disk full the trace, which the
        # run is followed by, must still be written.  Their names carry our
        # pid: what a run killed outright left is removed by the next.
        sweep_leftovers(self.shots)
        run_dir = Path(tempfile.mkdtemp(prefix=f"korvel-play.{os.getpid()}.", dir=temp_dir()))
        self.cleanup.push(shutil.rmtree, run_dir, ignore_errors=True)
        self.take_desktop()
        self.script_dir = self.play_folder(run_dir)

        recorder = None
        if self.record:
            recorder = Recorder(os.environ["DISPLAY"], xwin.display_size(), run_dir, self.record,
                                self.shots, say=say)
            self.recorder = recorder
            recorder.idle_limit = self.idle_limit
            self.cleanup.push(recorder.abandon)
            try:
                recorder.start()
            except RecordError as e:
                headline, log = e.args
                say(headline)
                sys.stderr.write(log)
                raise SystemExit(RECORDING_FAILED)

        progress = Progress(self.total_lines(), sys.stderr)
        self.trace = run_dir / "trace"
        self.trace.write_bytes(b"")
        env = dict(os.environ, KORVEL_TRACE=f"Z:{self.trace}")
        # Wine hands the command line on in the characters of the locale: in
        # one that is not UTF-8 a name in Cyrillic would reach the player as "???".
        charmap = subprocess.run(["locale", "charmap"], capture_output=True).stdout.decode().strip()
        if charmap != "UTF-8":
            env["LC_ALL"] = "C.UTF-8"
        player = self.root / "build" / "windows" / "korvel.exe"
        args = ["wine", str(player), self.script_name]
        if self.own_desktop and self.time_limit:
            # The limit is kept here, so that the screenshot comes before the
            # player is ended; timeout(1) stays behind it in case this hangs.
            args = ["timeout", "--kill-after=5", str(self.time_limit + 30)] + args
            self.deadline = time.monotonic() + self.time_limit
        progress.restart_clock()
        self.process = process = subprocess.Popen(args, cwd=self.script_dir, env=env, stdin=subprocess.DEVNULL)
        self.cleanup.push(self.end_process)
        self.follow(process, progress)
        code = process.wait()
        self.rc = code if code >= 0 else 128 - code
        if self.forced_rc is not None:
            self.rc = self.forced_rc
        say(f"the player ran for {progress.elapsed()} s, exit code {self.rc}")
        if self.rc in (124, 137):
            say(f"the run did not end within {self.time_limit} s and was stopped")

        # The screenshot before the recording ends: its last frames show the same.
        if self.own_desktop and not self.shot_taken:
            self.screenshot()
        self.take_snapshot()
        self.keep_trace()
        record_rc = recorder.finish() if recorder else 0
        if self.shot and self.print_shot:
            print(self.shot, flush=True)
        expect_rc = self.compare_snapshot()
        # The player's own failure comes first, then a snapshot that differs;
        # the recording's is told above.
        return self.rc or expect_rc or record_rc

    def keep_trace(self):
        """--trace: a copy of the player's trace; one that cannot be written
        is a warning, the run itself is not affected."""
        if not self.trace_file:
            return
        try:
            shutil.copyfile(self.trace, self.trace_file)
        except OSError as e:
            say(f"warning: the trace could not be kept in {self.trace_file} ({e.strerror or e})")

    def total_lines(self):
        data = Path(self.script_path).read_bytes()
        return data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)


def check_writable(path, option):
    """The absolute path of a file to be written; Refused when its folder is not there."""
    folder = posix_dirname(path)
    if not os.path.isdir(folder):
        raise Refused(f'{option} {path}: no folder "{folder}"')
    if os.path.isdir(path):
        raise Refused(f"{option} {path} is a folder: name the file")
    return os.path.join(os.path.abspath(folder), posix_basename(path))


def unused_name(folder, stem, ext):
    """FOLDER/STEM.EXT, or STEM-2.EXT and so on when a run that ended in the
    same second (another plan of --all-paths, say) has taken that name: the
    name is taken here by creating the file."""
    for n in range(1, 1000):
        path = Path(folder) / (f"{stem}{ext}" if n == 1 else f"{stem}-{n}{ext}")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666))
            return path
        except FileExistsError:
            continue
        except OSError:
            return path  # the screenshot then says why it cannot be written
    return path


def temp_dir():
    return os.environ.get("TMPDIR") or "/tmp"


def sweep_leftovers(shots):
    """Removes the run folders and raw captures of runs that were killed
    outright (no clean-up): those whose pid no longer runs tools/play."""
    for path in [*Path(temp_dir()).glob("korvel-play.*.*"), *Path(shots).glob(".capture-*-*.mkv")]:
        name = path.name
        for prefix in ("korvel-play.", ".capture-"):
            if name.startswith(prefix):
                name = name[len(prefix):]
        pid = re.split(r"[.-]", name, maxsplit=1)[0]
        if not pid.isdigit():
            continue
        try:
            if b"play" in Path(f"/proc/{pid}/cmdline").read_bytes():
                continue  # its run goes on
        except OSError:
            pass
        if path.is_dir() and not path.is_symlink():
            shutil.rmtree(path, ignore_errors=True)
        else:
            path.unlink(missing_ok=True)


def stop_kept_desktop(root):
    """--stop: ends every desktop kept from earlier runs (and whatever is
    half there): each slot of the pool that no run holds, and the prefix of
    the runs on a display.  A desktop in use by a run stays."""
    run = Run(root, None, None, None, 0, 0)

    def stop(desktop):
        """Stops `desktop` if anything of it runs; whether it did."""
        desktop.lock()
        try:
            if not (desktop.running() or desktop.pids()):
                return False
            desktop.stop()
            say(f"stopped the desktop at {desktop.dir}")
            return True
        finally:
            desktop.unlock()

    stopped = sum(stop(slot.desktop(entry_point=run.entry_point)) for slot in run.pool.unclaimed())
    with run.cleanup:
        run.take_prefix_lock()
        stopped += stop(run.desktop)
    if not stopped:
        say(f"no desktop was running at {run.pool.dir}")
    return 0


BUILT_SETTING = "KORVEL_PLAY_BUILT"  # set for the runs of --all-paths: the build is done


def plan_record(record, choices):
    """The recording of one plan: FILE-PLAN.EXT."""
    if not record:
        return None
    stem, dot, ext = record.rpartition(".")
    return f"{stem}-{choices.replace(',', '-')}.{ext}"


def plan_args(options, choices, script):
    """The command line of one plan's run: the plan's choices and the rest
    of the viewer's plan, headless, with its own recording."""
    args = ["--choose", choices]
    for n, text in sorted(options.plan.fills.items()):
        args += ["--fill", f"{n}={text}"]
    if options.plan.read is not None:
        args += ["--read", repr(options.plan.read)]
    if options.record:
        args += ["--record", plan_record(options.record, choices)]
    if options.captions:
        args.append("--captions")
    if options.idle_limit is not None:
        args += ["--idle-limit", repr(options.idle_limit)]
    return args + ["--", script]


class PlanLines:
    """The progress of plans played at once: on a terminal, a line per plan
    that rewrites itself in place; otherwise each update as a line of its
    own, named by its plan.  The runs' other messages go above, named too."""

    def __init__(self, plans, stream=None):
        self.stream = stream or sys.stderr
        self.on_terminal = self.stream.isatty()
        self.plans = list(plans)
        self.state = {plan: "waiting" for plan in self.plans}
        self.drawn = 0
        self.lock = threading.Lock()

    def _draw(self):
        for plan in self.plans:
            self.stream.write(f"\033[K--choose {plan}: {self.state[plan]}\n")
        self.drawn = len(self.plans)

    def _clear(self):
        if self.drawn:
            self.stream.write(f"\033[{self.drawn}F\033[J")
            self.drawn = 0

    def update(self, plan, text):
        with self.lock:
            self.state[plan] = text
            if self.on_terminal:
                self._clear()
                self._draw()
            else:
                self.stream.write(f"--choose {plan}: {text}\n")
            self.stream.flush()

    def message(self, plan, text):
        with self.lock:
            if self.on_terminal:
                self._clear()
            self.stream.write(f"--choose {plan}: {text}\n")
            if self.on_terminal:
                self._draw()
            self.stream.flush()


def play_plan(root, options, choices, script, lines, env, started):
    """One plan's run, a tools/play of its own (its own desktop of the
    pool); its stderr read into its progress line.  (exit code, what it shows)."""
    args = [str(root / "tools" / "play"), *plan_args(options, choices, script)]
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    started.append(process)
    lines.update(choices, "starting")
    for raw in process.stderr:
        for text in raw.decode("utf-8", "replace").replace("\r", "\n").split("\n"):
            text = text.replace("\033[K", "").strip()
            if text.startswith("play: line "):
                lines.update(choices, text[len("play: "):])
            elif text:
                lines.message(choices, text)
    out = process.stdout.read().decode("utf-8", "replace")
    rc = process.wait()
    record = plan_record(options.record, choices)
    shown = out.split()[-1] if out.split() else "-"
    if record and rc != RECORDING_FAILED:
        shown = record
    lines.update(choices, f"exit {rc}")
    return rc, shown


def all_paths_jobs(options, plans):
    """-j, or as many plans at once as the machine holds (its processors,
    its memory at a desktop's share each)."""
    if options.jobs:
        return min(options.jobs, len(plans))
    held = min(pool.processors(), pool.machine_limit(memory=pool.available_memory()))
    return max(1, min(held, len(plans)))


def play_all_paths(root, options, script):
    """--all-paths: the plans of tools/dry-run --paths, each played headless
    with the rest of the viewer's plan (--fill, --read) by a run of its own
    on a desktop of its own, up to -j of them at once; a line per plan on
    stdout, in the plans' order: the plan, its exit code, its screenshot or
    recording.  The exit code is the first plan's that failed, or 0."""
    fills = [a for n, text in sorted(options.plan.fills.items()) for a in ("--fill", f"{n}={text}")]
    found = subprocess.run([str(root / "tools" / "dry-run"), "--paths", *fills, os.path.abspath(script)],
                           stdin=subprocess.DEVNULL, capture_output=True)
    sys.stderr.buffer.write(found.stderr)
    plans = found.stdout.decode().split()
    if found.returncode not in (0, 1, 3) or not plans:
        say("tools/dry-run --paths found no plan to play")
        return found.returncode or 1
    script = os.path.abspath(script)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    env[BUILT_SETTING] = "1"
    jobs = all_paths_jobs(options, plans)
    say(f"{len(plans)} plan{'s' if len(plans) != 1 else ''}, {jobs} at a time")
    lines = PlanLines(plans)
    started = []

    def end_runs():
        for process in started:
            if process.poll() is None:
                process.terminate()
        for process in started:
            try:
                process.wait(60)
            except subprocess.TimeoutExpired:
                process.kill()
    cleanup = Cleanup()
    cleanup.push(end_runs)
    results = {}
    with cleanup:
        pending = list(plans)
        free = threading.Semaphore(jobs)
        threads = []

        def one(choices):
            try:
                results[choices] = play_plan(root, options, choices, script, lines, env, started)
            finally:
                free.release()
        for choices in pending:
            free.acquire()
            thread = threading.Thread(target=one, args=(choices,), daemon=True)
            thread.start()
            threads.append(thread)
        for thread in threads:
            while thread.is_alive():
                thread.join(0.2)  # signals are taken between the joins
    worst = 0
    for choices in plans:
        rc, shown = results.get(choices, (1, "-"))
        print(f"--choose {choices}\texit {rc}\t{shown}", flush=True)
        worst = worst or rc
    return worst


def lost_terminal_to_null():
    """After a hang-up the terminal answers every write with EIO: stdout
    and stderr that were on it go to /dev/null, so that the clean-up's
    messages cannot break it off.  Output to a file or pipe stays."""
    null = None
    for stream in (sys.stdout, sys.stderr):
        try:
            fd = stream.fileno()
            termios.tcgetattr(fd)
            continue  # a terminal that is still there
        except termios.error as e:
            if e.args[0] != errno.EIO:
                continue  # a file or a pipe
        except (OSError, ValueError):
            continue
        if null is None:
            null = os.open(os.devnull, os.O_WRONLY)
        try:
            stream.flush()
        except OSError:
            pass
        os.dup2(null, fd)
    if null is not None:
        os.close(null)


def end_on_signals():
    """Ctrl+C, a kill and a closed terminal (SIGHUP) end the run the same
    way: through its clean-up, which ends everything the run started (the
    capture, the player, the desktop) and keeps an older video.  A second
    signal while that runs is ignored, so that no step is cut short."""
    ending = []

    def interrupted(signum, frame):
        if signum == signal.SIGHUP:
            lost_terminal_to_null()
        if ending:
            return
        ending.append(signum)
        raise SystemExit(130 if signum == signal.SIGINT else 128 + signum)
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)


def main(root, args):
    """Runs tools/play; returns the exit code."""
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")
    root = Path(root)
    try:
        options = parse_args(args)
        script, record = options.script, options.record
        keep = seconds_setting("KORVEL_PLAY_KEEP", 300)
        time_limit = seconds_setting("KORVEL_PLAY_TIMEOUT", 300)
        if options.stop:
            if script or record:
                raise Refused("--stop plays nothing: no script or recording with it")
            return stop_kept_desktop(root)
        if options.all_paths and not script:
            raise Refused("--all-paths needs a script")
        if options.jobs and not options.all_paths:
            raise Refused("-j is the number of plans of --all-paths to play at once: it needs --all-paths")
        if options.all_paths and (options.plan.choices or options.plan.stop_at_panel or options.snapshot
                                  or options.expect or options.trace or options.workdir):
            raise Refused("--all-paths makes the menu choices itself and plays each plan in a scratch copy of "
                          "its own: no --choose, --stop-at-panel, --snapshot, --expect, --trace or --workdir with it")
        script = script or str(root / "examples" / "notepad-hello.txt")
        script_dir, script_name = check_script(script)
        if record:
            record = options.record = check_record(record)
        if (options.captions or options.idle_limit is not None) and not record:
            raise Refused("--captions and --idle-limit shape the video: they need --record FILE")
        if options.expect and not os.path.isfile(options.expect):
            raise Refused(f"--expect {options.expect}: no such file")
        if options.snapshot:
            options.snapshot = check_writable(options.snapshot, "--snapshot")
        if options.expect:
            options.expect = os.path.abspath(options.expect)
            try:
                snapshot.patterns_of(Path(options.expect).read_text(encoding="utf-8", errors="replace")
                                     .splitlines())
            except snapshot.PatternError as e:
                raise Refused(f"--expect {options.expect}:{e.args[0]}: the pattern is no regular expression "
                              f"({e.args[1]})")
        if options.workdir and not os.path.isdir(options.workdir):
            raise Refused(f"--workdir {options.workdir}: no such folder")
        if options.trace:
            options.trace = check_writable(options.trace, "--trace")
    except Refused as e:
        say(str(e))
        return 2

    # The runs of --all-paths come after its own build.
    built = os.environ.pop(BUILT_SETTING, None) == "1"
    rc = 0 if built else subprocess.run([str(root / "tools" / "install-deps")]).returncode
    if rc != 0:
        return rc
    build = subprocess.CompletedProcess([], 0, b"") if built else subprocess.run(
        [str(root / "tools" / "build-windows")], stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if build.returncode != 0:
        sys.stderr.buffer.write(build.stdout)
        sys.stderr.flush()
        say("the Windows build failed")
        return 1
    (root / "build" / "play").mkdir(parents=True, exist_ok=True)

    end_on_signals()
    if options.all_paths:
        return play_all_paths(root, options, script)
    run = Run(root, script_dir, script_name, record, keep, time_limit)
    run.script_path = os.path.join(script_dir, script_name)
    run.plan, run.snapshot_file, run.expect_file = options.plan, options.snapshot, options.expect
    run.trace_file = options.trace
    run.workdir = options.workdir
    run.captions, run.idle_limit = options.captions, options.idle_limit

    with run.cleanup:
        return run.play()
