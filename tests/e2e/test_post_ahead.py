"""Plain characters into one window go ahead of the target without a wait
after each; what that wait guards must still hold: order and case into a
slow target, the key state set by ":K" only after the characters before it
were taken, the focus asked anew after Tab, Enter and Escape, and a
dialog's mnemonics."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import WM_CHAR as CHAR, WM_KEYDOWN as DOWN  # noqa: E402

SHIFT_HELD = 1


def setUpModule():
    e2e.check_setup()


class PostAhead(unittest.TestCase):
    def test_a_slow_target_takes_runs_in_order_and_key_states_after_them(self):
        # 30 ms a message: a run fills the allowed lead at once, and the full
        # wait for it lasts longer than the wait for one busy receiver.
        work = e2e.scratch("post_ahead_slow")
        probe = e2e.Probe(work, slow_ms=30)
        try:
            runs = ["abcdefghijklmnopqrstuvwx", "yzabcdefghijklmnop", "qrstuvwxyz0123456789"]
            script = f":=1\n{runs[0]}:KS1{runs[1]}:KS0{runs[2]}#q{runs[0]}\n"
            self.assertEqual(e2e.play(work, script, timeout=120), 0)
            expected = len("".join(runs)) + len(runs[0]) + 1
            e2e.poll(lambda: len(probe.chars()) + len([k for k in probe.keys() if k.msg == DOWN
                                                       and k.wparam == ord("Q")]) >= expected,
                     60, f"{expected} characters at the probe")
            typed = [(chr(k.wparam), bool(k.mods & SHIFT_HELD)) for k in probe.keys()
                     if k.msg == CHAR or (k.msg == DOWN and k.wparam == ord("Q"))]
        finally:
            probe.close()
        want = ([(c, False) for c in runs[0]] + [(c, True) for c in runs[1]] +
                [(c, False) for c in runs[2]] + [("Q", True)] + [(c, False) for c in runs[0]])
        self.assertEqual("".join(c for c, _ in typed), "".join(c for c, _ in want))
        # Shift held exactly for the characters typed between ":KS1" and ":KS0":
        # none of the run before was still queued when it went down.
        self.assertEqual(typed, want)

    def test_focus_moves_and_a_dialogs_mnemonic(self):
        # Ctrl+F opens notepad's Find dialog, Tab moves on from its edit to a
        # check box.  There the run "cnworld" is taken by the dialog: "c" is
        # the mnemonic of "Match Case", "n" the one of "Find What", which
        # puts the focus into the edit, where "world" is typed.  Enter finds
        # the lower-case "world" (the second) only with the case matched;
        # Escape closes the dialog and the typing goes on into notepad, over
        # the selection.  Posted ahead to the check box, "world" would be
        # taken as mnemonics there.
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)
        work = e2e.scratch("post_ahead_dialog")
        script = (":(notepad.exe\n:=1\nhello World world]H%f]~cnworld]!]Z\n"
                  "there, typed on\n")
        self.assertEqual(e2e.play(work, script, timeout=60), 0)
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), "hello World there, typed on")


if __name__ == "__main__":
    unittest.main()
