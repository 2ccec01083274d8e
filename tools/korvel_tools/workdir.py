"""The folder a run plays in: headless, a scratch copy of the script's folder (so that what a run saves never meets the next run), or the one --workdir names."""

from __future__ import annotations

import filecmp
import os
import shutil
from pathlib import Path
from typing import Callable

COPY_MOST_BYTES = 256 * 1024 * 1024  # a script's folder larger than this is not copied: --workdir then
COPY_MOST_FILES = 20000


class WorkdirError(Exception):
    """The run cannot play where it should: said, and nothing is played."""


def folder_size(folder: Path, most_bytes: int = COPY_MOST_BYTES,
                most_files: int = COPY_MOST_FILES) -> tuple[int, int]:
    """(bytes, files) under `folder`, the symbolic links not followed; the
    count stops once either bound is passed."""
    size = files = 0
    for top, dirs, names in os.walk(folder):
        for name in names:
            files += 1
            try:
                size += os.lstat(os.path.join(top, name)).st_size
            except OSError:
                pass
            if size > most_bytes or files > most_files:
                return size, files
    return size, files


def scratch_copy(script_dir: str, into: Path) -> str:
    """A copy of the script's folder (its files and subfolders, links as
    links) under `into`, named as the folder is; its path.  WorkdirError
    when the folder is too large to copy or cannot be copied."""
    source = Path(script_dir)
    size, files = folder_size(source)
    if size > COPY_MOST_BYTES or files > COPY_MOST_FILES:
        raise WorkdirError(f"the script's folder {source} holds more than {COPY_MOST_FILES} files or "
                           f"{COPY_MOST_BYTES // (1024 * 1024)} MB, too much to copy for the run: name the "
                           "folder to play in with --workdir DIR")
    target = into / (source.name or "work")
    try:
        shutil.copytree(source, target, symlinks=True)
    except (OSError, shutil.Error) as e:
        raise WorkdirError(f"the script's folder {source} could not be copied for the run ({e})")
    return str(target)


def given_folder(workdir: str, script_dir: str, script_name: str) -> str:
    """--workdir DIR: the folder itself, with the script copied into it when
    it is not already there.  WorkdirError when DIR is no folder, or holds
    another file of the script's name."""
    folder = Path(workdir).resolve()
    if not folder.is_dir():
        raise WorkdirError(f"--workdir {workdir}: no such folder")
    script = Path(script_dir) / script_name
    there = folder / script_name
    if there.exists() and not (os.path.samefile(there, script) or filecmp.cmp(there, script, shallow=False)):
        raise WorkdirError(f"--workdir {workdir} holds another {script_name}: the script is not copied over it")
    if not there.exists():
        try:
            shutil.copyfile(script, there)
        except OSError as e:
            raise WorkdirError(f"--workdir {workdir}: the script could not be copied there ({e.strerror or e})")
    return str(folder)


def play_folder(workdir: str | None, script_dir: str, script_name: str, headless: bool, run_dir: Path,
                say: Callable[[str], None]) -> str:
    """The folder the player plays in: --workdir's, else headless a scratch
    copy of the script's folder in the run's own folder (what the run saves
    there goes with it), else the script's folder.  What stands in the way
    is said, and the run ends with exit code 1."""
    try:
        if workdir:
            return given_folder(workdir, script_dir, script_name)
        if headless:
            return scratch_copy(script_dir, run_dir / "work")
    except WorkdirError as e:
        say(str(e))
        raise SystemExit(1)
    return script_dir
