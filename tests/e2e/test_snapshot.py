"""tools/play --snapshot on the programs people demonstrate, headless: the
text typed into wordpad's rich edit (the same as xdotool's typing leaves),
the items of list boxes, combo boxes, tree and list views, the states of
check and radio buttons and the focused control, of a window and its
dialogs; after an error, the state at the failure, before the player closed
anything."""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e, xwin  # noqa: E402
from korvel_tools.e2e.play_cmd import run_play  # noqa: E402

PLAY = e2e.ROOT / "tools" / "play"
SNAP = e2e.WINDOWS_DIR / "kvsnap.exe"
WORDPAD_EXE = r"C:\Program Files\Windows NT\Accessories\wordpad.exe"
WORDPAD = "Document - Wine Wordpad"
# Shifted characters, a Tab, a Backspace, an Enter, the arrows and Home.
WORDPAD_TYPED = "#hello (#wordpad)!]~tabs fixx]\\ed]!second line]^]H> "


def setUpModule():
    e2e.check_setup()


def tearDownModule():
    subprocess.run([str(PLAY), "--stop"], capture_output=True, timeout=120)


def block(snapshot, head):
    """The lines of the snapshot from `head` to the next unindented line."""
    lines = snapshot.splitlines(keepends=True)
    start = lines.index(head + "\n")
    end = next((i for i in range(start + 1, len(lines)) if not lines[i].startswith(" ")), len(lines))
    return "".join(lines[start:end])


def play_snapshot(test, name, script, files=()):
    """(exit code, snapshot, stderr) of the script played headless."""
    work = e2e.scratch(f"snapshot_{name}")
    for file in files:
        (work / file).write_text("x\n")
    (work / "script.txt").write_text(script, encoding="utf-8", newline="\n")
    snap = work / "script.snap"
    rc, _, err = run_play("--snapshot", snap, work / "script.txt")
    test.assertTrue(snap.is_file(), err)
    return rc, snap.read_text(encoding="utf-8"), err


class RichEdits(unittest.TestCase):
    def test_wordpad_takes_the_script_s_typing_as_it_takes_xdotool_s(self):
        rc, shown, err = play_snapshot(self, "wordpad", f":({WORDPAD_EXE}\n:=20\n{WORDPAD_TYPED}\n")
        self.assertEqual(rc, 0, err)
        want = "richedit 1\n  | > Hello (Wordpad)!\ttabs fixed\n  | second line\n"
        self.assertEqual(block(shown, "richedit 1"), want, shown)
        self.assertIn("\nfocus richedit 1\n", shown)

        # The same keys from the X server, into a wordpad of the tests' desktop.
        e2e.close_window(WORDPAD)
        wordpad = subprocess.Popen(["wine", WORDPAD_EXE], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(wordpad.wait, 30)
        self.addCleanup(e2e.close_window, WORDPAD)
        e2e.wait_window(WORDPAD, 20)
        # Its X window is named a moment after Wine's window is there.
        e2e.poll(lambda: xwin.search(WORDPAD, e2e.wine_env()), 20, f"an X window named {WORDPAD!r}")
        e2e.give_x_focus(WORDPAD)
        for kind, keys in (("type", "Hello (Wordpad)!"), ("key", "Tab"), ("type", "tabs fixx"),
                           ("key", "BackSpace"), ("type", "ed"), ("key", "Return"), ("type", "second line"),
                           ("key", "Up"), ("key", "Home"), ("type", "> ")):
            e2e.xdotool(kind, "--delay", "30", keys)
        handle = int(e2e.inspect_out("find", WORDPAD).strip(), 16)

        def typed():
            out = subprocess.run(["wine", str(SNAP), str(handle)], env=e2e.wine_env(), capture_output=True,
                                 timeout=60).stdout.decode("utf-8", "replace")
            return block(out, "richedit 1") == want and out
        e2e.poll(typed, 10, "xdotool's typing read back as the script's")


    def test_a_launcher_is_followed_to_the_program_it_starts(self):
        # write.exe starts wordpad and ends before wordpad's window is up;
        # on a desktop started afresh wordpad comes slowly, and the window
        # active meanwhile is the desktop's.
        subprocess.run([str(PLAY), "--stop"], capture_output=True, timeout=120)
        rc, shown, err = play_snapshot(self, "write", ":(write.exe\n:=20\nlaunched]!by write\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(block(shown, "richedit 1"), "richedit 1\n  | launched\n  | by write\n", shown)
        self.assertIn(f"window {WORDPAD}\n", shown)


# (name, script, files in its folder, exit code, blocks of the snapshot
# that must be there as written, patterns it must match: FOLDER stands for
# the script's folder)
DIALOGS = [
    # The box of the error is up when the snapshot is taken, and the Find
    # dialog still open: its focus is the one the player traced.
    ("notepad's Find at an error", ":(notepad.exe\n:=20\nhello World]!second%f:T:T@c@u:GNowhere\n", (), 1,
     ["window Untitled - Notepad\nedit 1\n  | hello World\n  | second\n",
      "window Find\nedit 1\ncheck 1 [x] Match Case\nradio 1 (*) Up\nradio 2 ( ) Down\nfocus radio 1\n"], []),
    ("notepad's text at an error", ":(notepad.exe\n:=20\ntyped]!before the error:GNowhere\n", (), 1,
     ["window Untitled - Notepad\nedit 1\n  | typed\n  | before the error\nfocus edit 1\n"], []),
    ("notepad's Open", ":(notepad.exe\n:=50\nab%o:T:T:T\n", ("a.txt", "b.log"), 0,
     ["listview 1\n  - a.txt\n  - script.txt\n", "  = Text files (*.txt)\n  * Text files (*.txt)\n  - All files (*.*)\n"],
     [r"\nwindow Open\n", r"\ncombo \d\n  = FOLDER\n(  - .*\n)*  \* FOLDER\n", r"\nfocus combo \d\n"]),
    ("regedit's tree and list", ":(regedit.exe\n:=100\n]H]|]|]>]|:T:T\n", (), 0,
     ["tree 1\n  - My Computer\n    - HKEY_CLASSES_ROOT\n    - HKEY_CURRENT_USER\n      * AppEvents\n"
      "      - Control Panel\n", "listview 1\n  - (Default) | REG_SZ | (value not set)\nfocus tree 1\n"], []),
    ("wordpad's date list", f":({WORDPAD_EXE}\n:=100\n@i:Td:T:T\n", (), 0, [],
     [r"\nwindow Date and time\nlist 1\n  \* \d+/\d+/\d+\n"]),
    ("wordpad's Font", f":({WORDPAD_EXE}\n:=100\n@o:Tf:T:T:T\n", (), 0,
     ["check 1 [ ] Strikeout\ncheck 2 [ ] Underline\n", "  = Black\n  * Black\n  - Maroon\n"],
     [r"\nwindow Font\ncombo 1\n  = (.+)\n(  - .*\n)*  \* \1\n", r"\nfocus combo 1\n$"]),
]


class Controls(unittest.TestCase):
    def test_items_states_and_focus_of_dialogs(self):
        for i, (name, script, files, code, blocks, patterns) in enumerate(DIALOGS):
            with self.subTest(name):
                folder = f"dialog{i}"
                rc, shown, err = play_snapshot(self, folder, script, files)
                self.assertEqual(rc, code, err)
                for text in blocks:
                    self.assertIn(text, shown)
                for pattern in patterns:
                    self.assertRegex(shown, pattern.replace("FOLDER", f"snapshot_{folder}"))


if __name__ == "__main__":
    unittest.main()
