"""A script launches Wine's notepad and types into it: prefixes, escapes, a
variable and a go-to must end up as exactly this text in notepad's edit
control, and notepad stays open after the script's normal end."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

SCRIPT = r"""// launches notepad maximised and types into it
:(notepad.exe|1
:$1Kv#x
Hello #world]!
ab]<]<c]>]>d]\e]~f]!
$1 var]!
:GEnd
skipped]!
:LEnd
done
"""

EXPECTED = (
    "Hello World\r\n"    # "#" shifts only the next letter; "]!" is Enter
    "cabe\tf\r\n"        # two lefts, "c", two rights, "d", Backspace, "e", Tab, "f"
    "KvX var\r\n"        # the variable's text is read as script: "#x" is "X"
    "done"               # ":GEnd" skipped the line before ":LEnd"
)


def setUpModule():
    e2e.check_setup()


class NotepadTyping(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_script_text_arrives_in_notepad(self):
        work = e2e.scratch("notepad_typing")
        self.assertEqual(e2e.play(work, SCRIPT), 0)

        # A script that ran to its end leaves what it launched running.
        self.assertTrue(e2e.window_exists(e2e.NOTEPAD), "notepad was closed at the end")
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), EXPECTED)
        self.assertEqual(e2e.window_state(e2e.NOTEPAD)["zoomed"], 1, "|1 launches maximised")


if __name__ == "__main__":
    unittest.main()
