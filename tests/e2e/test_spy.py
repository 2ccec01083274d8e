"""The coordinate picker end to end: tools/spy on the test desktop, the
cursor moved over notepad with xdotool shows notepad in the status line, a
real click prints the :S, :O and :M lines, two Escapes end it; the printed
lines, played by korvel.exe after notepad has been moved, put the cursor on
the same point of notepad's client area."""

import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

SPY_TOOL = e2e.ROOT / "tools" / "spy"
PICKED = (137, 61)  # the point of notepad's client area the author picks


def setUpModule():
    e2e.check_setup()


def client_rect(title):
    out = e2e.inspect_out("rect", title).split()
    return [int(v) for v in out[6:10]]


class Picker(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def start_spy(self, work, *args):
        out, err = open(work / "spy.out", "wb"), open(work / "spy.err", "wb")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        spy = subprocess.Popen([str(SPY_TOOL), *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                               stdout=out, stderr=err)
        self.addCleanup(lambda: spy.poll() is None and spy.kill())
        return spy

    def test_picked_move_replays_onto_the_same_point_of_a_moved_window(self):
        work = e2e.scratch("spy")
        notepad = subprocess.Popen(["wine", "notepad.exe"], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(notepad.wait, 30)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        e2e.wait_window(e2e.NOTEPAD, 30)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
        e2e.give_x_focus(e2e.NOTEPAD)
        spy = self.start_spy(work, "--design", "800x600")
        e2e.poll(lambda: "Escape twice ends" in (work / "spy.err").read_text(errors="replace"), 30,
                 "the picker's greeting")
        time.sleep(0.5)  # its hooks are set once it pumps messages

        left, top, _, _ = client_rect(e2e.NOTEPAD)
        e2e.move_cursor(left + PICKED[0], top + PICKED[1])
        # The status line names the window under the cursor, live.
        e2e.poll(lambda: 'notepad.exe "Untitled - Notepad"  :S800|600 :OFC :M' in
                 (work / "spy.err").read_text(errors="replace"), 10, "notepad in the status line")
        e2e.xdotool("click", "1")
        printed = e2e.poll(lambda: re.search(r":M-?\d+\|-?\d+\n", (work / "spy.out").read_text())
                           and (work / "spy.out").read_text(), 10, "the picked lines")
        e2e.xdotool("key", "Escape")
        e2e.xdotool("key", "Escape")
        self.assertEqual(spy.wait(30), 0, (work / "spy.err").read_text(errors="replace"))
        lines = printed.splitlines()
        self.assertEqual(lines[:3], ['// notepad.exe "Untitled - Notepad"', ":S800|600", ":OFC"], printed)
        self.assertRegex(lines[3], r"^:M\d+\|\d+$")
        self.assertEqual(len(lines), 4, printed)

        # Notepad elsewhere, the cursor away from it; the picked lines played.
        window = [int(v) for v in e2e.inspect_out("rect", e2e.NOTEPAD).split()[1:3]]
        e2e.inspect_out("move", e2e.NOTEPAD, window[0] + 130, window[1] + 90)
        moved_left, moved_top, _, _ = client_rect(e2e.NOTEPAD)
        self.assertEqual((moved_left, moved_top), (left + 130, top + 90))
        e2e.move_cursor(3, 3)
        e2e.inspect_out("activate", e2e.NOTEPAD)
        # The pace after the move keeps the cursor there for a while.
        player = e2e.Player(work, "\n".join(lines[1:]) + "\n:=4000\n.\n")
        target = (moved_left + PICKED[0], moved_top + PICKED[1])
        e2e.poll(lambda: e2e.cursor()[1:] == target, 15, f"the cursor at {target}")
        self.assertEqual(player.wait(30), 0, (work / "player.out").read_text(errors="replace"))


if __name__ == "__main__":
    unittest.main()
