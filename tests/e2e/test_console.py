"""Typing reaches a console: lines typed by a script into cmd.exe's window
run as they do when typed with the keyboard, side by side with xdotool:
shifted characters and the Enter, characters the keyboard layout lacks
(Greek, Cyrillic), named keys and a prefix editing the line, and Ctrl+C."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

CMD = r"C:\windows\system32\cmd.exe"

# Each case: the name, the keys xdotool gives ("type TEXT" or "key NAME"),
# the script that types the same, and the bytes the line's echo writes.
# With code page 65001 cmd.exe writes what it echoes as UTF-8.
WORD = "Grüße Ωmega Привет"
CASES = [
    ("shifted", [("type", "echo Fidelity>{out}"), ("key", "Return")],
     "echo Fidelity>{out}]!", b"Fidelity\r\n"),
    ("unicode",
     # xdotool's first character of a run the keymap lacks can be lost
     # (Wine reads the new keymap late): a throwaway one, rubbed out when
     # it did arrive, goes first.
     [("type", "chcp 65001"), ("key", "Return"), ("type", "Ω"), ("key", "BackSpace"),
      ("type", f"echo {WORD}>{{out}}"), ("key", "Return")],
     f"chcp 65001]!echo {WORD}>{{out}}]!", f"{WORD}\r\n".encode()),
    ("edited",
     # Backspace rubs out the "x", Home goes to the start of the line,
     # Shift+E is typed there in front of the rest.
     [("type", "cho fidelitx"), ("key", "BackSpace"), ("type", "y>{out}"), ("key", "Home"),
      ("key", "shift+e"), ("key", "Return")],
     "cho fidelitx]\\y>{out}]H#e]!", b"fidelity\r\n"),
]


def setUpModule():
    e2e.check_setup()


class Console(unittest.TestCase):
    def setUp(self):
        e2e.close_window(CMD)
        self.addCleanup(e2e.close_window, CMD)
        self.work = Path(e2e.scratch("console"))

    def launch(self, who, script=""):
        """cmd.exe launched by the player; with a script for "script", its
        keys given by the player too."""
        e2e.close_window(CMD)
        typed = script if who == "script" else ""
        self.assertEqual(e2e.play(self.work, f":(cmd.exe\n{typed}\n" if typed else ":(cmd.exe\n"), 0, who)
        if who == "xdotool":
            e2e.wait_window(CMD)
            e2e.give_x_focus(CMD)

    def test_typed_lines_run_in_cmd(self):
        for name, keys, script, expected in CASES:
            for who in ("xdotool", "script"):
                with self.subTest(name, who=who):
                    out = self.work / f"{name}_{who}.out"
                    out.unlink(missing_ok=True)
                    self.launch(who, script.format(out=out.name))
                    if who == "xdotool":
                        for kind, text in keys:
                            if kind == "type":
                                e2e.xdotool("type", "--delay", 30, text.format(out=out.name))
                            else:
                                e2e.xdotool("key", text)
                    e2e.poll(out.exists, 10, f"{out.name} made by the line {who} typed")
                    time.sleep(0.3)
                    self.assertEqual(out.read_bytes(), expected, f"{name} typed by {who}")

    def test_ctrl_c_ends_cmd_and_not_the_player(self):
        # Ctrl+C on cmd.exe's prompt ends it under Wine, typed by a person
        # as by the script; the player, attached to the console while it
        # types, keeps running to its normal end.
        for who in ("xdotool", "script"):
            with self.subTest(who=who):
                self.launch(who, "echo half a line%c")
                if who == "xdotool":
                    e2e.xdotool("type", "--delay", 30, "echo half a line")
                    e2e.xdotool("key", "ctrl+c")
                e2e.wait_gone(CMD, 10)
        # With nothing typed the console stays: the Ctrl+C ended it.
        self.launch("script", "echo half a line")
        e2e.wait_window(CMD)
        time.sleep(1)
        self.assertTrue(e2e.window_exists(CMD))


if __name__ == "__main__":
    unittest.main()
