"""Following a tools/play run by the player's trace: the progress line, the viewer's plan carried out at each panel, the captions' moments, the windows for the snapshot, the error box answered."""

import subprocess
import threading
import time
from pathlib import Path
from typing import TYPE_CHECKING

from . import captions, subtitles, trace_events, xwin
from .guide_pictures import FOLLOW_INTERVAL
from .keymap import KeymapError
from .plan import Panel, Viewer
from .play_common import NO_VIEWER, TIMED_OUT, say
from .trace import Progress, TraceFollower

if TYPE_CHECKING:
    from .play_run import Run


class TraceFollow:
    """One run's trace read as the player writes it, until its "end"."""

    def __init__(self, run: "Run", progress: Progress) -> None:
        self.run = run
        self.progress = progress
        self.viewer = Viewer(run.options.plan, note=self.caption)
        self.open_panel: Panel | None = None
        self.screen_height: int | None = None
        self.caret: captions.Rect | None = None  # the caret's screen rectangle as the trace last gave it
        self.lives = subtitles.Lives(run.video, str(Path(run.script_dir, run.script_name)))

    def caption(self, text: str, closes_panel: bool = False) -> None:
        """A caption at this moment of the recording (--captions), kept clear
        of the open panel and of the caret the trace gave last: with this key
        or click, or before the viewer's action at a panel (the program shows
        its caret again once the panel has gone).
        One of an action that closes the open panel is placed as with no
        panel, since it is shown after the panel has gone (whether the trace
        has said so yet or not)."""
        video = self.run.video
        if not (self.run.options.captions and video):
            return
        panel = None if closes_panel else self.open_panel
        height = int(xwin.display_size().split("x")[1]) if self.screen_height is None else self.screen_height
        self.screen_height = height
        # A panel whose window's place is traced is kept clear of through its life in the recording.
        panel_ys = ([y for _, y in panel.controls.values()] if panel and panel.controls and not panel.place
                    else None)
        video.captions.append((video.clock(), text, panel_ys, self.caret))

    def panel_ready(self, panel: Panel) -> None:
        """A panel is open and shows its controls: the viewer's plan answers
        it; without a plan, a display's viewer is waited for, and headless
        the run ends, since nobody can answer it."""
        run, progress = self.run, self.progress
        self.open_panel = panel
        if not panel.waits_for_viewer():
            return
        if run.options.plan.given:
            def still_open() -> bool:
                return self.open_panel is panel and run.process is not None and run.process.poll() is None

            def act() -> None:
                try:
                    self.viewer.answer(panel, still_open)
                except (xwin.XError, subprocess.TimeoutExpired, KeymapError) as e:
                    say(f"warning: the viewer could not act on the {panel.kind} panel at line {panel.line}: {e}")
            threading.Thread(target=act, daemon=True).start()
            return
        if run.place.own:
            progress.end()
            say(f"{run.script_name}:{panel.line}: a {panel.kind} panel waits for a viewer, and nobody is "
                f"there (no display, no viewer's plan); answer it with {panel.options_that_answer()} "
                "(tools/play --help)")
            run.end_player(NO_VIEWER)
        else:
            progress.waiting = f"a {panel.kind} panel (line {panel.line}) waits for the viewer"
            progress.show()

    def idle(self) -> None:
        """While nothing comes: the clock, the capture, the time limit."""
        run = self.run
        self.progress.tick()
        run.check_capture(self.progress)
        if run.deadline and time.monotonic() > run.deadline and run.forced_rc is None:
            self.progress.end()
            run.end_player(TIMED_OUT)

    def follow(self, player: subprocess.Popen[bytes]) -> None:
        """Shows the progress from the player's trace until its "end", and
        carries out the viewer's plan at each panel."""
        run, progress = self.run, self.progress

        def writer_alive() -> bool:
            return player.poll() is None
        run.cleanup.push(self.viewer.release)
        panel: Panel | None = None
        panels = 0
        # A guide's pictures are picked by when each event was read: the
        # trace is read more often then.
        follower = TraceFollower(run.trace, writer_alive, FOLLOW_INTERVAL) if run.guide else \
            TraceFollower(run.trace, writer_alive)
        for line in follower.events(idle=self.idle):
            event = trace_events.parse(line)
            if run.guide:
                run.guide.take(event, follower.written_after)
            if event is None:
                continue
            if isinstance(event, trace_events.Control):
                if panel:
                    panel.take_control(event)
                continue
            if isinstance(event, trace_events.PanelPlace):
                if panel:
                    panel.take_place(event)
                continue
            if isinstance(event, trace_events.PanelReady):
                if panel:
                    self.panel_ready(panel)
                    if run.forced_rc is not None:
                        break
                continue
            # Anything else: the panel, if one was open, is gone.
            self.open_panel = None
            self.lives.closed()
            if progress.waiting:
                progress.waiting = None
                progress.show()
            if isinstance(event, trace_events.Line):
                progress.show(event.number)
            elif isinstance(event, trace_events.PanelStart):
                panels += 1
                panel = Panel(panels, event)
                self.lives.opened(panel)
            elif isinstance(event, trace_events.Key):
                self.caret = captions.usable_caret(event.caret)
                self.caption(captions.key_caption(event.code, event.mods))
                continue
            elif isinstance(event, trace_events.Click):
                self.caret = captions.usable_caret(event.caret)
                self.caption(captions.click_caption(event.button, event.double))
                continue
            elif isinstance(event, trace_events.Window):
                run.snapshot.windows.append(str(event.hwnd))
            elif isinstance(event, trace_events.Focus):
                run.snapshot.focus = str(event.hwnd)
            elif isinstance(event, trace_events.Error):
                progress.end()
                # The state at the failure: once the box is answered the
                # player closes what it launched.
                run.snapshot.take()
                if run.place.own:
                    run.screen.answer_error_box()
            elif isinstance(event, trace_events.End):
                break
        self.open_panel = None
        self.lives.closed(still_open=True)
        progress.end()


def follow_trace(run: "Run", progress: Progress, player: "subprocess.Popen[bytes]") -> None:
    """Shows the progress and carries out the viewer's plan from the
    player's trace until its end (a run's `follow`)."""
    TraceFollow(run, progress).follow(player)
