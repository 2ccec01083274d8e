"""The command line of tools/play: one script played with korvel.exe under Wine, on its own desktop or a given display.

A run's life is play_run.py's, its desktop play_desktop.py's, the trace's
reading play_trace.py's, the snapshot play_snapshot.py's and --all-paths
play_paths.py's."""

import errno
import os
import re
import signal
import subprocess
import sys
import termios
from pathlib import Path
from types import FrameType

from . import snapshot_match
from .cmdline import option_name, option_value
from . import guide_run
from .play_common import REFUSED, Refused, say
from .play_desktop import stop_kept_desktops
from .play_names import check_video, check_script, check_writable
from .play_options import Options
from .play_paths import BUILT_SETTING, play_all_paths
from .play_run import Run
from .play_trace import follow_trace
from .plan import PlanError, take_option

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
  --guide DIR     writes the illustrated guide of the run into DIR (made
                  if missing): index.html, guide.md and a picture per step
                  (each launch, typed text, named key, click and panel),
                  the screen at its moment cropped around the action
  --guide-lang L  the guide's own words in English (en, the default) or
                  German (de); the script's text is shown as written
  --all-paths     plays SCRIPT once for each plan that tools/dry-run --paths
                  gives (every menu item taken at least once), headless, and
                  prints a line per plan: the plan, the exit code, the
                  screenshot (or the recording, FILE-PLAN.EXT); with
                  --guide DIR a guide per plan in DIR/choose-PLAN and an
                  index of them, named by the choices, in DIR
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


# ---- what the command line and the environment name --------------------------

VALUE_NAMES = {"--guide": "folder", "--guide-lang": "language (en or de)"}


def parse_args(args: list[str]) -> Options:
    """The command line as Options; Refused, or SystemExit(0) for --help."""
    options = Options()
    rest = list(args)
    valued = {"--record": "video", "--snapshot": "snapshot", "--expect": "expect", "--trace": "trace",
              "--workdir": "workdir", "--guide": "guide", "--guide-lang": "guide_lang"}
    while rest:
        arg = rest.pop(0)
        name = option_name(arg)
        if arg in ("-h", "--help"):
            sys.stdout.write(USAGE)
            raise SystemExit(0)
        try:
            if take_option(arg, rest, options.plan):
                continue
        except PlanError as e:
            raise Refused(str(e))
        if name in valued:
            value = option_value(arg, rest)
            if value is None:
                raise Refused(f"{name} needs a {VALUE_NAMES.get(name, 'file name')}")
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
            value = option_value(arg, rest) or ""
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


def check_patterns(expect: str) -> None:
    """--expect's pattern lines are regular expressions: one that is not is
    refused before anything starts."""
    try:
        snapshot_match.patterns_of(Path(expect).read_text(encoding="utf-8", errors="replace").splitlines())
    except snapshot_match.PatternError as e:
        raise Refused(f"--expect {expect}:{e.args[0]}: the pattern is no regular expression ({e.args[1]})")


def seconds_setting(name: str, default: int) -> int:
    """A whole number of seconds from the environment, or the default when
    it is unset or empty; anything else is refused before the desktop starts."""
    value = os.environ.get(name) or str(default)
    if not re.fullmatch(r"[0-9]{1,9}", value):
        raise Refused(f'{name} must be a whole number of seconds (0 to 999999999), not "{value}"')
    return int(value)


# ---- the process's own end -------------------------------------------------------

def lost_terminal_to_null() -> None:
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


def end_on_signals() -> None:
    """Ctrl+C, a kill and a closed terminal (SIGHUP) end the run the same
    way: through its clean-up, which ends everything the run started (the
    capture, the player, the desktop) and keeps an older video.  A second
    signal while that runs is ignored, so that no step is cut short."""
    ending: list[int] = []

    def interrupted(signum: int, frame: FrameType | None) -> None:
        if signum == signal.SIGHUP:
            lost_terminal_to_null()
        if ending:
            return
        ending.append(signum)
        raise SystemExit(130 if signum == signal.SIGINT else 128 + signum)
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)


def main(root_dir: str, args: list[str]) -> int:
    """Runs tools/play; returns the exit code."""
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")  # type: ignore[attr-defined]
    root = Path(root_dir)
    try:
        options = parse_args(args)
        script, video = options.script, options.video
        keep = seconds_setting("KORVEL_PLAY_KEEP", 300)
        time_limit = seconds_setting("KORVEL_PLAY_TIMEOUT", 300)
        if options.stop:
            if script or video:
                raise Refused("--stop plays nothing: no script or recording with it")
            return stop_kept_desktops(root)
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
        if video:
            video = options.video = check_video(video)
        if (options.captions or options.idle_limit is not None) and not video:
            raise Refused("--captions and --idle-limit shape the video: they need --record FILE")
        if options.expect and not os.path.isfile(options.expect):
            raise Refused(f"--expect {options.expect}: no such file")
        if options.snapshot:
            options.snapshot = check_writable(options.snapshot, "--snapshot")
        if options.expect:
            options.expect = os.path.abspath(options.expect)
            check_patterns(options.expect)
        if options.workdir and not os.path.isdir(options.workdir):
            raise Refused(f"--workdir {options.workdir}: no such folder")
        if options.trace:
            options.trace = check_writable(options.trace, "--trace")
        if options.guide_lang and not options.guide:
            raise Refused("--guide-lang chooses the words of the guide: it needs --guide DIR")
        if options.guide_lang and options.guide_lang not in guide_run.LANGUAGES:
            raise Refused(f"--guide-lang takes {' or '.join(guide_run.LANGUAGES)}, not \"{options.guide_lang}\"")
        if options.guide:
            try:
                options.guide = guide_run.check_folder(options.guide)
            except guide_run.GuideError as e:
                raise Refused(str(e))
    except Refused as e:
        say(str(e))
        return REFUSED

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
    run = Run(root, options, script_dir, script_name, keep, time_limit, follow_trace)
    with run.cleanup:
        return run.play()
