"""Scripts in UTF-8 (with and without a byte-order mark) and in the 8-bit
code page type every character as itself, one character per step: text in
Latin, Greek, Cyrillic and CJK scripts arrives in notepad exactly.  The
panels show a UTF-8 tutorial's text as written (read back through the wide
calls), a viewer's Greek and Cyrillic typed into a form comes back exactly,
and command lines, window titles and error messages carry umlauts."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.panels import click, controls, next_panel, open_panel, wait_keys_reach_panel  # noqa: E402

WORLD = "Grüße, naïve café; Ελληνικά; Русский язык; 中文, 日本語, 한국어; 😀"
LATIN = "Grüße, naïve café"

# (what, the script's bytes, the text expected in notepad)
CASES = [
    ("UTF-8", (":(notepad.exe\n" + WORLD + "]!x\n").encode("utf-8"), WORLD + "\r\nx"),
    ("UTF-8 with a byte-order mark", b"\xef\xbb\xbf" + (":(notepad.exe\n" + WORLD + "\n").encode("utf-8"),
     WORLD),
    ("the 8-bit code page", (":(notepad.exe\n" + LATIN + "\n").encode("cp1252"), LATIN),
    # A UTF-8 variable in a line longer than 255 bytes: the reader cuts the
    # line, and the expansion its result, between two characters.  The
    # first piece holds 126 of the "ä" (2 bytes each); its expansion keeps
    # the variable's 10 bytes and 122 of them, the second piece the last 14.
    ("a variable and a long line", (":(notepad.exe\n:$1Ωмега\n$1 " + "ä" * 140 + "\n").encode("utf-8"),
     "Ωмега " + "ä" * 136),
]


def setUpModule():
    e2e.check_setup()


class UnicodeTyping(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_each_encoding_types_the_text_itself(self):
        for i, (what, script, expected) in enumerate(CASES):
            with self.subTest(what):
                work = e2e.scratch(f"unicode_{i}")
                (work / "script.txt").write_bytes(script)
                self.assertEqual(e2e.Player(work).wait(60), 0)
                self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), expected)
                e2e.close_window(e2e.NOTEPAD)


GERMAN, GREEK, RUSSIAN, CHINESE = "Größe während Übersicht", "Καλημέρα κόσμε", "Привет, мир", "你好，世界"


class UnicodePanels(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_every_panel_shows_its_text_as_written(self):
        script = (f":#\n{GERMAN}\n{GREEK}\n#\n:*\n{RUSSIAN}\n1Go|{CHINESE}\n2Go|{GREEK}\n*\n:LGo\n"
                  f":$1{GERMAN}\n:%M\n{CHINESE}\n1{GREEK}\n2{RUSSIAN}\n%\n")
        player = e2e.Player(e2e.scratch("unicode_panels"), script)
        self.addCleanup(player.kill)
        shown = []
        items = next_panel(shown)
        self.assertEqual(items[303].text, f"{GERMAN} {GREEK} ")
        click(items[1].centre)
        items = next_panel(shown)
        self.assertEqual((items[303].text, items[901].text, items[902].text), (f"{RUSSIAN} ", CHINESE, GREEK))
        click(items[1].centre)
        items = next_panel(shown)
        self.assertEqual((items[303].text, items[521].text, items[522].text, items[501].text),
                         (f"{CHINESE} ", GREEK, RUSSIAN, GERMAN))
        click(items[1].centre)
        self.assertEqual(player.wait(30), 0)

    def test_a_wrong_byte_behind_a_byte_order_mark_is_one_replacement_character(self):
        work = e2e.scratch("unicode_wrong_byte")
        (work / "script.txt").write_bytes(b"\xef\xbb\xbf:#\nA\xffB \xc3\xa4\xc3\n#\n")
        player = e2e.Player(work)
        self.addCleanup(player.kill)
        items = next_panel([])
        self.assertEqual(items[303].text, "A\ufffdB \u00e4\ufffd ")
        click(items[1].centre)
        self.assertEqual(player.wait(30), 0)

    def test_what_the_viewer_types_into_a_form_comes_back_exactly(self):
        typed = "Καλημέρα Привет ë"
        player = e2e.Player(e2e.scratch("unicode_form"), ":(notepad.exe\n:%\nName?\n1Name\n%\n$1|")
        self.addCleanup(player.kill)
        open_panel(30)
        wait_keys_reach_panel()
        # The first character xdotool must remap can reach Wine before its
        # new keymap: a throwaway one first, then typed over.  On a busy
        # machine a later remapped character has been seen to miss as well:
        # the field is then typed over again.  What the field shows is what
        # Continue must store, exactly.
        e2e.xdotool("type", "--delay", "50", "ж")
        seen = None
        for _ in range(3):
            e2e.xdotool("key", "End", "shift+Home")
            e2e.xdotool("type", "--delay", "80", typed)
            try:
                e2e.poll(lambda: controls()[501].text == typed, 10, "the typed text in the field")
                break
            except AssertionError:
                seen = controls()[501].text
        else:
            self.fail(f"the field never held the typed text; last {seen!r}")
        e2e.xdotool("key", "Return")
        self.assertEqual(player.wait(30), 0)
        e2e.poll(lambda: e2e.inspect_out("text", e2e.NOTEPAD, "Edit") == typed + "|", 10, "the text in notepad")


class GermanTutorial(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_the_german_example_plays_with_its_own_buttons(self):
        script = (e2e.ROOT / "examples" / "tutorial-de.txt").read_text(encoding="utf-8")
        player = e2e.Player(e2e.scratch("unicode_tutorial_de"), script)
        self.addCleanup(player.kill)
        shown = []
        items = next_panel(shown)                           # the welcome text
        self.assertEqual((items[1].text, items[2].text), ("&Weiter", "&Abbrechen"))
        self.assertIn("während Sie zusehen, und hält", items[303].text)
        e2e.xdotool("key", "alt+w")                         # the mnemonic presses Weiter
        items = next_panel(shown)                           # the form: Return keeps "Freund"
        self.assertEqual((items[1].text, items[2].text), ("&Weiter", "&Abbrechen"))
        e2e.xdotool("key", "Return")
        items = next_panel(shown)                           # the menu: the keys
        self.assertEqual(items[902].text, "Benannte Tasten und Präfixe")
        click(items[902].centre)
        e2e.poll(lambda: controls()[902].checked, 10, "the second item checked")
        click(items[1].centre)
        items = next_panel(shown)                           # the menu again: the end
        click(items[903].centre)
        e2e.poll(lambda: controls()[903].checked, 10, "the third item checked")
        click(items[1].centre)
        items = next_panel(shown)                           # the last text
        self.assertEqual(items[303].text, "Das war alles.  Der Editor bleibt mit dem Getippten offen. ")
        click(items[1].centre)
        self.assertEqual(player.wait(30), 0)
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"),
                         "Hallo, Freund!\r\nEine Eingabetaste schreibt man ]!, einen Tabulator ]~, einen Pfeil ]<.\r\n"
                         "Auf Wiedersehen, Freund.\r\n")


class UnicodeOutside(unittest.TestCase):
    TITLE = "Größe.txt - Notepad"

    def setUp(self):
        e2e.close_window(self.TITLE)
        self.addCleanup(e2e.close_window, self.TITLE)

    def test_a_command_line_and_a_title_with_umlauts(self):
        work = e2e.scratch("unicode_launch")
        (work / "Größe.txt").write_text("Inhalt: Übersicht", encoding="utf-8-sig")
        self.assertEqual(e2e.play(work, f":(notepad.exe Größe.txt\n:<{self.TITLE}|2\n"), 0)
        self.assertEqual(e2e.inspect_out("text", self.TITLE, "Edit"), "Inhalt: Übersicht")
        self.assertEqual(e2e.window_state(self.TITLE)["iconic"], 1)

    def test_an_error_about_a_label_in_the_box_and_on_the_terminal(self):
        work = e2e.scratch("unicode_error")
        player = e2e.Player(work, ":GÜbersicht\n")
        self.addCleanup(player.kill)
        e2e.answer_error_box("Can't find label: <:LÜbersicht>")
        self.assertEqual(player.wait(20), 1)
        self.assertIn("korvel: script.txt:1: Can't find label: <:LÜbersicht>",
                      (work / "player.out").read_bytes().decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
