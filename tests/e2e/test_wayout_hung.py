"""The viewer's two Escapes are seen while the program in front does not
answer: a probe that has stopped handling messages or was stopped with
SIGSTOP, with the X focus and the pointer on it, holds the keys back (it
reads them from the X server), and the player's keys window then takes the
X focus.  A run that types into the probe, launches a program that hangs,
waits with ":W" or moves the mouse ends within 2 s of the second Escape,
the cursor shown and the input given back (the probe takes real keys once
it runs again); so do the recorder, on a program it started that hangs or
is stopped, and the coordinate picker."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

HUNG = "Hung Probe"
BOUND = 2  # seconds from the second Escape to the tool's end
SPY_TOOL = e2e.ROOT / "tools" / "spy"
RECORD_TOOL = e2e.ROOT / "tools" / "record"
RECORDED = "Recorded Hung Probe"  # the probe the recorder starts


def setUpModule():
    e2e.check_setup()


# (what the run is doing, its script)
RUNS = [
    ("typing", ":LType\nabcdefgh:GType\n"),
    ("launching", ":(kvprobe.exe --late 20000 launched.log Launched Probe\n"),
    ("waiting with :W", ":WNo Such Window\n"),
    ("moving the mouse", ":LMove\n:M0|0|40\n:M1000|1000|40\n:GMove\n"),
]


def recorded_probes():
    """The processes of the probe the recorder started, and nothing else
    (the recorder's own command lines name the probe too)."""
    pids = []
    for entry in Path("/proc").iterdir():
        try:
            words = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        line = b" ".join(words).decode(errors="replace")
        if RECORDED in line and "kvprobe.exe" in line and "korvel" not in line and "record" not in line:
            pids.append(int(entry.name))
    return pids


def signal_recorded_probe(sig):
    """Sends `sig` to the probe the recorder started; how many got it."""
    sent = 0
    for pid in recorded_probes():
        try:
            os.kill(pid, sig)
            sent += 1
        except ProcessLookupError:
            pass
    return sent


def hang(probe, how):
    if how == "pumps":
        e2e.poll(probe.hung, 10, "the probe to hang")
    else:
        probe.stop()


def run_again(probe, how):
    if how == "pumps":
        e2e.poll(probe.recovered, 20, "the probe to run again")
    else:
        probe.cont()


def takes_real_keys(probe):
    """The probe takes a real key: the Escapes were not held for it."""
    e2e.give_x_focus(HUNG)
    e2e.xdotool("key", "q")
    e2e.poll(lambda: any(m.msg == e2e.WM_KEYDOWN and m.wparam == 0x51 for m in probe.keys()),
             10, "the real key after the run")


class PlayerEndsInFrontOfAStoppedProgram(unittest.TestCase):
    def test_the_way_out(self):
        for how in ("pumps", "sigstop"):
            for what, script in RUNS:
                with self.subTest(how=how, run=what):
                    work = e2e.scratch(f"wayout_hung_{how}_{what.split()[0]}")
                    shutil.copy(e2e.PROBE, work / "kvprobe.exe")
                    for title in (HUNG, "Launched Probe"):
                        e2e.close_window(title)
                    probe = e2e.Probe(work, title=HUNG, hang_after_ms=2000 if how == "pumps" else None,
                                      hang_ms=9000)
                    self.addCleanup(probe.kill)
                    hang(probe, how)
                    player = e2e.Player(work, script)
                    self.addCleanup(player.kill)
                    # The pointer and the X focus on the probe, as a person's would be.
                    e2e.move_cursor(200, 200)
                    e2e.give_x_focus(HUNG)
                    time.sleep(1.5)  # the run is under way, the keys window has seen the probe answer nothing
                    self.assertTrue(player.running(), "the run ended before the Escapes")
                    e2e.xdotool("key", "Escape", "Escape")
                    sent = time.monotonic()
                    player.wait(BOUND + 20)
                    self.assertLess(time.monotonic() - sent, BOUND)
                    self.assertEqual(e2e.cursor()[0], "shown")
                    run_again(probe, how)
                    takes_real_keys(probe)
                    probe.kill()
                    # A launched probe still on its way to its window.
                    subprocess.run(["pkill", "-f", "launched.log Launched Probe"], check=False)


class WatchesEndInFrontOfAStoppedProgram(unittest.TestCase):
    def run_tool(self, work, command, greeting):
        out = open(work / "tool.out", "wb")
        self.addCleanup(out.close)
        tool = subprocess.Popen(command, env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
        self.addCleanup(lambda: tool.poll() is None and tool.kill())
        e2e.poll(lambda: greeting(), 30, "the tool to watch")
        return tool

    def end_and_check(self, tool, title=HUNG):
        # The pointer and the X focus on the probe, as a person's would be.
        left, top = 200, 200
        e2e.move_cursor(left, top)
        e2e.give_x_focus(title)
        time.sleep(1.2)  # the watch sees the probe answer nothing and takes the X focus
        e2e.xdotool("key", "Escape", "Escape")
        sent = time.monotonic()
        try:
            tool.wait(BOUND + 20)
        except subprocess.TimeoutExpired:
            self.fail("the tool did not end")
        self.assertLess(time.monotonic() - sent, BOUND)
        self.assertEqual(tool.returncode, 0)
        self.assertEqual(e2e.cursor()[0], "shown")

    def test_recorder(self):
        for how in ("pumps", "sigstop"):
            with self.subTest(how):
                work = e2e.scratch("wayout_hung_record_" + how)
                shutil.copy(e2e.PROBE, work / "kvprobe.exe")
                e2e.close_window(RECORDED)
                # The window goes before its process: the last case's probe
                # may still be ending, and would be stopped too.
                e2e.poll(lambda: not recorded_probes(), 20, "the last case's probe gone")
                out = work / "demo.txt"
                log = work / "probe.log"
                hang = ["--hang", "3000", "--for", "6000"] if how == "pumps" else []
                tool = self.run_tool(work, [str(RECORD_TOOL), str(out), "kvprobe.exe", *hang, "probe.log",
                                            *RECORDED.split()],
                                     lambda: e2e.window_exists(RECORDED))
                self.addCleanup(e2e.close_window, RECORDED)
                self.addCleanup(signal_recorded_probe, signal.SIGCONT)
                time.sleep(1.0)  # the recorder's watch is set once the program is idle
                if how == "pumps":
                    e2e.poll(lambda: "hang" in e2e.log_comments(log), 10, "the probe to hang")
                else:
                    self.assertEqual(signal_recorded_probe(signal.SIGSTOP), 1, "the recorded probe stopped")
                self.end_and_check(tool, RECORDED)
                self.assertTrue(out.is_file(), (work / "tool.out").read_text(errors="replace"))
                signal_recorded_probe(signal.SIGCONT)

    def test_picker(self):
        for how in ("pumps", "sigstop"):
            with self.subTest(how):
                work = e2e.scratch("wayout_hung_spy_" + how)
                e2e.close_window(HUNG)
                probe = e2e.Probe(work, title=HUNG, hang_after_ms=3000 if how == "pumps" else None,
                                  hang_ms=6000)
                self.addCleanup(probe.kill)
                err = work / "tool.out"
                tool = self.run_tool(work, [str(SPY_TOOL)],
                                     lambda: err.exists() and "Escape twice ends" in err.read_text(errors="replace"))
                if how == "pumps":
                    e2e.poll(probe.hung, 10, "the probe to hang")
                else:
                    probe.stop()
                self.end_and_check(tool)
                if how == "pumps":
                    e2e.poll(probe.recovered, 15, "the probe to run again")
                else:
                    probe.cont()
                # The probe takes real keys again; the Escapes were not held for it.
                e2e.give_x_focus(HUNG)
                e2e.xdotool("key", "q")
                e2e.poll(lambda: any(m.msg == e2e.WM_KEYDOWN and m.wparam == 0x51 for m in probe.keys()),
                         10, "the real key after the picker")
                probe.kill()



if __name__ == "__main__":
    unittest.main()
