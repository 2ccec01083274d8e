"""Which processes are the desktop's, read from a /proc-like fixture tree."""

import os
import tempfile
import unittest
from pathlib import Path

from korvel_tools import desktop
from korvel_tools.procs import Procs

PREFIX = "/home/u/it's a prefix"
WINE64 = "/usr/lib/wine/wine64"
PRELOADER = "/usr/lib/wine/wine64-preloader"
SERVER = "/usr/lib/wine/wineserver64"


class FakeProc:
    """A directory laid out as /proc: PID/stat, cmdline, environ, exe."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = Path(self._tmp.name)

    def add(self, pid, args, exe, env=(), state="S", ppid=1):
        d = self.root / str(pid)
        d.mkdir()
        (d / "stat").write_text(f"{pid} (a) name) {state} {ppid} {pid} {pid} 0\n")
        (d / "cmdline").write_bytes(b"".join(a.encode() + b"\0" for a in args))
        (d / "environ").write_bytes(b"".join(e.encode() + b"\0" for e in env))
        (d / "comm").write_text(os.path.basename(args[0]) + "\n" if args else "\n")
        if exe:
            os.symlink(exe, d / "exe")  # need not exist: only its name is read

    def close(self):
        self._tmp.cleanup()


class PrefixProcesses(unittest.TestCase):
    def setUp(self):
        self.proc = FakeProc()
        self.addCleanup(self.proc.close)
        own = [f"WINEPREFIX={PREFIX}", "HOME=/home/u"]
        mark = own + [desktop.DESKTOP_MARK]
        add = self.proc.add
        add(100, [SERVER, "-p0", "-p"], SERVER, own)
        add(101, ["C:\\windows\\system32\\services.exe"], PRELOADER, mark)
        add(102, ["C:\\windows\\system32\\explorer.exe", "/desktop"], PRELOADER, mark)
        add(103, ["C:\\windows\\system32\\cmd.exe", "/c", "pause"], PRELOADER, mark)
        add(104, ["C:\\windows\\system32\\RPCSS.EXE"], PRELOADER, own)    # on demand, unmarked
        add(105, ["C:\\windows\\system32\\notepad.exe"], WINE64, own)     # left by a run
        add(106, ["korvel.exe", "script.txt"], PRELOADER, own)            # a killed run's player
        add(107, ["Z:\\build\\windows\\KvGuard.exe", "106"], PRELOADER, own)
        add(108, ["/bin/bash", "tools/play"], "/usr/bin/bash", own)       # names the prefix, no Wine
        add(109, ["C:\\windows\\system32\\winemine.exe"], PRELOADER, own, state="Z")
        add(110, ["C:\\windows\\system32\\winemine.exe"], PRELOADER, own, state="X")
        add(111, ["notepad.exe"], WINE64, [f"WINEPREFIX={PREFIX}2"])     # another prefix
        add(112, ["notepad.exe"], WINE64, [f"XWINEPREFIX={PREFIX}"])
        add(113, ["notepad.exe"], WINE64, ["HOME=/", f"WINEPREFIX={PREFIX}/"])
        add(114, ["C:\\windows\\system32\\winedevice.exe"], None, own)    # exe not readable
        (self.proc.root / "self").mkdir()                                # not a pid
        self.procs = Procs(str(self.proc.root))

    def test_prefix_pids_are_the_live_wine_processes_naming_exactly_the_prefix(self):
        self.assertEqual(desktop.prefix_pids(self.procs, PREFIX), [100, 101, 102, 103, 104, 105, 106, 107])

    def test_tidy_ends_what_runs_left_and_the_guard_apart(self):
        pids = desktop.prefix_pids(self.procs, PREFIX)
        self.assertEqual(desktop.leftovers(self.procs, pids), ([105, 106], [107]))

    def test_without_the_mark_the_keeper_and_explorer_would_count_as_left(self):
        # Why start reuses only a marked desktop: an unmarked one's keeper and
        # explorer.exe look like a run's programs.
        for pid in (101, 102, 103):
            (self.proc.root / str(pid) / "environ").write_bytes(f"WINEPREFIX={PREFIX}\0".encode())
        pids = desktop.prefix_pids(self.procs, PREFIX)
        self.assertEqual(desktop.leftovers(self.procs, pids), ([102, 103, 105, 106], [107]))

    def test_a_name_in_brackets_with_blanks_and_parentheses_keeps_its_state(self):
        self.proc.add(200, ["x"], WINE64, state="Z")
        stat = self.proc.root / "200" / "stat"
        stat.write_text("200 (odd ) Z name) S 1 200 200 0\n")  # the state is after the last ")"
        self.assertTrue(self.procs.alive(200))
        stat.write_text("200 (odd ) S name) Z 1 200 200 0\n")
        self.assertFalse(self.procs.alive(200))
        self.assertFalse(self.procs.alive(999))


class EnvFile(unittest.TestCase):
    def test_values_with_and_without_quotes(self):
        with tempfile.TemporaryDirectory() as d:
            env = Path(d) / "env"
            env.write_text('export DISPLAY=:7\nexport WINEPREFIX=/a b/c\n'
                           'export WINEDLLOVERRIDES="mscoree,mshtml="\n# a comment\n')
            self.assertEqual(desktop.read_env_file(env),
                             {"DISPLAY": ":7", "WINEPREFIX": "/a b/c",
                              "WINEDLLOVERRIDES": "mscoree,mshtml="})


class DpiOption(unittest.TestCase):
    def test_a_dpi_that_is_no_number_or_out_of_range_is_refused_before_anything_is_made(self):
        import contextlib
        import io
        from korvel_tools import desktop_cli
        with tempfile.TemporaryDirectory() as d:
            where = Path(d) / "prefix"
            for args in (["start", "--dpi", "abc", str(where)], ["start", "--dpi", "95", str(where)],
                         ["start", "--dpi", "481", str(where)], ["start", "--dpi", str(where)],
                         ["stop", "--dpi", "144", str(where)], ["init", "--tidy", str(where)]):
                with self.subTest(args=args), contextlib.redirect_stderr(io.StringIO()):
                    self.assertEqual(desktop_cli.main("wine-desktop", args, "entry"), 2)
            self.assertFalse(where.exists())

    def test_the_prefix_keeps_the_dpi_it_was_given_and_a_new_one_has_96(self):
        with tempfile.TemporaryDirectory() as d:
            prefix = desktop.Desktop(d, dpi=144)
            self.assertEqual(prefix.prefix_dpi(), 96)
            (Path(d) / ".korvel-dpi").write_text("144\n")
            self.assertEqual(prefix.prefix_dpi(), 144)
            # Already there: nothing is run (no wine here to run).
            prefix.set_dpi(144)


if __name__ == "__main__":
    unittest.main()
