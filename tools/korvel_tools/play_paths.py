"""tools/play --all-paths: every plan of tools/dry-run --paths played headless by a run of its own, up to -j at once, with a progress line per plan."""

import os
import subprocess
import sys
import threading
from pathlib import Path
from typing import TYPE_CHECKING, TextIO

from . import guide_run, pool
from .cleanup import Cleanup
from .play_common import say
from .video import VIDEO_FAILED

if TYPE_CHECKING:
    from .play_options import Options

BUILT_SETTING = "KORVEL_PLAY_BUILT"  # set for the runs of --all-paths: the build is done


def plan_video(video: str | None, choices: str) -> str | None:
    """The recording of one plan: FILE-PLAN.EXT."""
    if not video:
        return None
    stem, dot, ext = video.rpartition(".")
    return f"{stem}-{choices.replace(',', '-')}.{ext}"


def plan_args(options: "Options", choices: str, script: str) -> list[str]:
    """The command line of one plan's run: the plan's choices and the rest
    of the viewer's plan, headless, with its own recording."""
    args = ["--choose", choices]
    for n, text in sorted(options.plan.fills.items()):
        args += ["--fill", f"{n}={text}"]
    if options.plan.read is not None:
        args += ["--read", repr(options.plan.read)]
    video = plan_video(options.video, choices)
    if video:
        args += ["--record", video]
    if options.captions:
        args.append("--captions")
    if options.idle_limit is not None:
        args += ["--idle-limit", repr(options.idle_limit)]
    if options.guide:
        args += ["--guide", os.path.join(options.guide, guide_run.plan_folder(choices))]
        args += ["--guide-lang", options.guide_lang or "en"]
    return args + ["--", script]


class PlanLines:
    """The progress of plans played at once: on a terminal, a line per plan
    that rewrites itself in place; otherwise each update as a line of its
    own, named by its plan.  The runs' other messages go above, named too."""

    def __init__(self, plans: list[str], stream: TextIO | None = None) -> None:
        self.stream = stream or sys.stderr
        self.on_terminal = self.stream.isatty()
        self.plans = list(plans)
        self.state = {plan: "waiting" for plan in self.plans}
        self.drawn = 0
        self.lock = threading.Lock()

    def _draw(self) -> None:
        for plan in self.plans:
            self.stream.write(f"\033[K--choose {plan}: {self.state[plan]}\n")
        self.drawn = len(self.plans)

    def _clear(self) -> None:
        if self.drawn:
            self.stream.write(f"\033[{self.drawn}F\033[J")
            self.drawn = 0

    def update(self, plan: str, text: str) -> None:
        with self.lock:
            self.state[plan] = text
            if self.on_terminal:
                self._clear()
                self._draw()
            else:
                self.stream.write(f"--choose {plan}: {text}\n")
            self.stream.flush()

    def message(self, plan: str, text: str) -> None:
        with self.lock:
            if self.on_terminal:
                self._clear()
            self.stream.write(f"--choose {plan}: {text}\n")
            if self.on_terminal:
                self._draw()
            self.stream.flush()


def play_plan(root: Path, options: "Options", choices: str, script: str, lines: PlanLines,
              env: dict[str, str], started: list["subprocess.Popen[bytes]"]) -> tuple[int, str]:
    """One plan's run, a tools/play of its own (its own desktop of the
    pool); its stderr read into its progress line.  (exit code, what it shows)."""
    args = [str(root / "tools" / "play"), *plan_args(options, choices, script)]
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    started.append(process)
    lines.update(choices, "starting")
    assert process.stderr is not None and process.stdout is not None
    for raw in process.stderr:
        for text in raw.decode("utf-8", "replace").replace("\r", "\n").split("\n"):
            text = text.replace("\033[K", "").strip()
            if text.startswith("play: line "):
                lines.update(choices, text[len("play: "):])
            elif text:
                lines.message(choices, text)
    out = process.stdout.read().decode("utf-8", "replace")
    rc = process.wait()
    video = plan_video(options.video, choices)
    shown = out.split()[-1] if out.split() else "-"
    if video and rc != VIDEO_FAILED:
        shown = video
    lines.update(choices, f"exit {rc}")
    return rc, shown


def all_paths_jobs(options: "Options", plans: list[str]) -> int:
    """-j, or as many plans at once as the machine holds (its processors,
    its memory at a desktop's share each)."""
    if options.jobs:
        return min(options.jobs, len(plans))
    held = min(pool.processors(), pool.machine_limit(memory=pool.available_memory()))
    return max(1, min(held, len(plans)))


def play_all_paths(root: Path, options: "Options", script: str) -> int:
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
    started: list[subprocess.Popen[bytes]] = []

    def end_runs() -> None:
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
    results: dict[str, tuple[int, str]] = {}
    with cleanup:
        pending = list(plans)
        free = threading.Semaphore(jobs)
        threads = []

        def one(choices: str) -> None:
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
    if options.guide:
        try:
            page = guide_run.write_plans_index(Path(options.guide), os.path.basename(script),
                                               options.guide_lang or "en", plans)
            say(f"the guides' index written to {page}")
        except OSError as e:
            say(f"warning: the guides' index could not be written to {options.guide} ({e.strerror or e})")
    return worst
