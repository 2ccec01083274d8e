"""What a tools/play command line names: the options of one run, read by the command line (play_cli.py), a run's life (play_run.py) and --all-paths (play_paths.py)."""

from .plan import Plan


class Options:
    def __init__(self) -> None:
        self.script: str | None = None
        self.video: str | None = None  # --record FILE
        self.snapshot: str | None = None
        self.expect: str | None = None
        self.trace: str | None = None
        self.workdir: str | None = None  # --workdir DIR: the folder the run plays in
        self.stop = self.all_paths = self.captions = False
        self.idle_limit: float | None = None
        self.guide: str | None = None  # --guide DIR
        self.guide_lang: str | None = None
        self.jobs: int | None = None  # --all-paths -j N
        self.plan = Plan()
