"""Tutorial panels in korvel.exe under Wine, used as a viewer uses them:
with real clicks and keys from xdotool.  A panel comes to the front over the
demonstrated program, shows the cursor, confines it and parks it on
Continue; Continue, Enter, Stop and the automatic continue end it; a menu
jumps to the chosen label; a form's fields land in the script's variables;
while the panel is open, input aimed at anything else is swallowed."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.panels import click, clip, controls, next_panel, open_panel, wait_keys_reach_panel  # noqa: E402

SCREEN = (1024, 768)
PROBE_CENTRE = (360, 260)  # kvprobe's window spans (120, 100) to (600, 420)


def setUpModule():
    e2e.check_setup()


def notepad_text():
    return e2e.inspect_out("text", e2e.NOTEPAD, "Edit")


class TextPanel(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_shown_placed_confined_and_continued_with_a_real_click(self):
        work = e2e.scratch("panels_text")
        script = (":(notepad.exe\nHello:#SRD\nThis is a text panel.\n.SSecond paragraph.\n#\n"
                  " world]!\n")
        player = e2e.Player(work, script)
        self.addCleanup(player.kill)
        _, rect, foreground = open_panel()
        items = controls()
        self.assertEqual(items[303].text, "This is a text panel. \r\n\r\nSecond paragraph. ")
        self.assertTrue(items[303].visible)
        # Read-only, not disabled: a disabled box would draw its text grey.
        self.assertTrue(items[303].enabled, "a text that fits is shown in a disabled box")
        self.assertFalse(items[101].visible)
        # Stop shows, enabled: the starting button modes of a fresh player.
        self.assertTrue(items[2].visible and items[2].enabled)
        # Lower right corner 5 pixels from the screen's.
        self.assertEqual(rect[2:], (SCREEN[0] - 5, SCREEN[1] - 5))
        self.assertTrue(foreground, "the panel is not in front of notepad")
        shown, x, y = e2e.cursor()
        self.assertEqual(shown, "shown")
        cx, cy = items[1].centre
        self.assertLessEqual(abs(x - cx) + abs(y - cy), 2, "the cursor is not parked on Continue")
        self.assertEqual(clip(), rect, "the cursor is not confined to the panel")

        click(items[1].centre)
        self.assertEqual(player.wait(20), 0)
        self.assertEqual(notepad_text(), "Hello world\r\n")
        self.assertEqual(e2e.cursor()[0], "shown")
        self.assertEqual(clip(), (0, 0) + SCREEN, "the clip outlived the panel")

    def test_enter_with_the_mouse_resting_on_the_panel_leaves_no_clip(self):
        # A mouse move over the panel reaches it while it closes: it must not
        # confine the cursor again, neither for the rest of the run (the
        # script's move lands where it aims) nor after it (the viewer's clip
        # from before the run is back).
        script = ":#M\nResting on the panel.\n#\n:M900|700\n:=3000\n:T\n:=1\n"
        places = {"text": lambda items, rect: items[303].centre,
                  "background": lambda items, rect: (items[1].rect[2] + 5, items[1].centre[1])}
        for where, viewer_clip in (("text", None), ("background", (2, 3, 1020, 765))):
            with self.subTest(where):
                e2e.inspect("clip", *(viewer_clip or ("none",)))
                self.addCleanup(e2e.inspect, "clip", "none")
                player = e2e.Player(e2e.scratch("panels_resting_" + where), script)
                self.addCleanup(player.kill)
                _, rect, _ = open_panel()
                wait_keys_reach_panel()
                e2e.xdotool("mousemove", *places[where](controls(), rect))
                e2e.poll(lambda: clip() == rect, 10, "the cursor confined to the open panel")
                e2e.xdotool("key", "Return")
                e2e.poll(lambda: e2e.cursor()[1:] == (900, 700), 10,
                         f"the script's move at 900,700 (the cursor is at {e2e.cursor()[1:]}, clip {clip()})")
                self.assertTrue(player.running(), "the run went past its pause")
                self.assertEqual(clip(), (0, 0) + SCREEN, "the clip outlived the panel")
                self.assertEqual(player.wait(20), 0)
                e2e.poll(lambda: not e2e.guards_running(), 10, "the player's guard to go")
                self.assertEqual(clip(), viewer_clip or (0, 0) + SCREEN, "the viewer's clip is not back")

    def test_stop_ends_the_run_and_closes_the_launched_program(self):
        work = e2e.scratch("panels_stop")
        player = e2e.Player(work, ":(notepad.exe\nab:#\nStop here.\n#\ncd\n")
        self.addCleanup(player.kill)
        open_panel()
        click(controls()[2].centre)
        self.assertEqual(player.wait(20), 0)
        e2e.wait_gone(e2e.NOTEPAD)

    def test_a_centred_panel_with_a_text_too_long_scrolls(self):
        work = e2e.scratch("panels_scroll")
        lines = [" ".join(f"word{i}" for i in range(j, j + 20)) for j in range(0, 300, 20)]
        words = " ".join(lines)
        player = e2e.Player(work, ":#S\n" + "\n".join(lines) + "\n#\n")
        self.addCleanup(player.kill)
        _, rect, _ = open_panel()
        width, height = rect[2] - rect[0], rect[3] - rect[1]
        self.assertEqual((rect[0], rect[1]),
                         (SCREEN[0] // 2 - width // 2, SCREEN[1] // 2 - height // 2))
        items = controls()
        self.assertTrue(items[101].visible, "a long text goes to the scrolling box")
        self.assertFalse(items[303].visible)
        self.assertEqual(items[101].text, words + " ")
        click(items[1].centre)
        self.assertEqual(player.wait(20), 0)

    def test_the_font_shrinks_down_to_the_floor_the_script_allows(self):
        # About 330 characters: too many for the small panel at 8 points,
        # few enough at a smaller size.
        text = "\n".join(["The quick brown fox jumps over the lazy dog again and again."] * 5)
        for settings, box in (("", 101), (":F4\n", 303)):
            with self.subTest(settings=settings):
                work = e2e.scratch(f"panels_fit_{box}")
                player = e2e.Player(work, settings + ":#S\n" + text + "\n#\n")
                self.addCleanup(player.kill)
                open_panel()
                items = controls()
                self.assertEqual(items[303].visible, box == 303)
                self.assertEqual(items[101].visible, box == 101)
                click(items[1].centre)
                self.assertEqual(player.wait(20), 0)

    def test_button_modes(self):
        # (settings, Continue, Stop): "S" shown and enabled, "d" disabled, "-" hidden
        cases = [(":X1", "S", "d"), (":X0", "S", "-"), (":Y1", "S", "S"), (":+30\n:Y1", "d", "S")]
        for i, (settings, want_continue, want_stop) in enumerate(cases):
            with self.subTest(settings=settings):
                player = e2e.Player(e2e.scratch(f"panels_modes_{i}"), settings + "\n:#S\nButtons.\n#\n")
                self.addCleanup(player.kill)
                _, rect, _ = open_panel()
                items = controls()
                got = ["-" if not c.visible else "S" if c.enabled else "d" for c in (items[1], items[2])]
                self.assertEqual(got, [want_continue, want_stop])
                if want_stop == "-":
                    # Continue sits in the middle of the panel.
                    left, _, right, _ = items[1].rect
                    self.assertLessEqual(abs((left + right) // 2 - (rect[0] + rect[2]) // 2), 4)
                wait_keys_reach_panel()
                e2e.xdotool("key", "Escape")  # Stop, through the dialog manager's cancel
                self.assertEqual(player.wait(20), 0)

    def test_automatic_continue_with_continue_hidden(self):
        work = e2e.scratch("panels_auto")
        player = e2e.Player(work, ":+1\n:Y0\n:#\nGoes on by itself.\n#\n")
        self.addCleanup(player.kill)
        open_panel()
        self.assertFalse(controls()[1].visible)
        self.assertEqual(player.wait(20), 0)


class TutorialExample(unittest.TestCase):
    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_the_tutorial_example_plays_to_its_end(self):
        script = (e2e.ROOT / "examples" / "tutorial.txt").read_text()
        player = e2e.Player(e2e.scratch("panels_tutorial"), script)
        self.addCleanup(player.kill)
        shown = []
        click(next_panel(shown)[1].centre)                   # the welcome text
        next_panel(shown)                                    # the form: a name
        e2e.xdotool("type", "--delay", "30", "Ada")
        e2e.xdotool("key", "Return")
        items = next_panel(shown)                            # the menu: named keys
        click(items[902].centre)
        e2e.poll(lambda: controls()[902].checked, 10, "the second item checked")
        click(items[1].centre)
        items = next_panel(shown)                            # the menu again: the end
        click(items[903].centre)
        e2e.poll(lambda: controls()[903].checked, 10, "the third item checked")
        click(items[1].centre)
        click(next_panel(shown)[1].centre)                   # the last text
        self.assertEqual(player.wait(30), 0)
        self.assertEqual(notepad_text(), "Hello, Ada!\r\nAn Enter is written ]!, a Tab ]~, an arrow ]<.\r\n"
                                         "Goodbye, Ada.\r\n")


class WithProbe(unittest.TestCase):
    def setUp(self):
        self.work = e2e.scratch("panels_" + self._testMethodName)
        self.probe = e2e.Probe(self.work)
        self.addCleanup(self.probe.close)

    def chars(self):
        return "".join(chr(m.wparam) for m in self.probe.chars())

    def real_input(self):
        return [m for m in self.probe.messages()
                if (m.msg in e2e.KEY_MESSAGES and not m.synthesized) or m.msg in e2e.BUTTON_MESSAGES]

    def test_input_aimed_elsewhere_is_swallowed_and_a_real_enter_continues(self):
        player = e2e.Player(self.work, "ab:#SRD\nPress Enter.\n#\ncd\n")
        self.addCleanup(player.kill)
        open_panel()
        wait_keys_reach_panel()
        e2e.xdotool("key", "q")
        click(PROBE_CENTRE)  # the clip keeps the pointer on the panel's frame
        e2e.xdotool("key", "Return")
        self.assertEqual(player.wait(20), 0)
        e2e.poll(lambda: self.chars() == "abcd", 10, "the text around the panel at the probe")
        self.assertEqual([(hex(m.msg), hex(m.wparam)) for m in self.real_input()], [],
                         "real input reached the probe while the panel was open")
        # The same input arrives once nothing blocks it.
        e2e.give_x_focus(self.probe.title)
        e2e.xdotool("key", "q")
        e2e.poll(lambda: any(m.msg == e2e.WM_KEYDOWN and not m.synthesized for m in self.probe.messages()),
                 10, "a real key at the probe after the run")

    def test_menu_jumps_to_the_item_clicked(self):
        script = (":*M\nWhere to?\n1A|First\n2B|Second\n3C|Third\n*\n"
                  ":LA\nAAA:GEnd\n:LB\nBBB:GEnd\n:LC\nCCC\n:LEnd\n")
        player = e2e.Player(self.work, script)
        self.addCleanup(player.kill)
        open_panel()
        items = controls()
        self.assertEqual([items[i].text for i in (901, 902, 903)], ["First", "Second", "Third"])
        self.assertTrue(items[901].checked)
        self.assertEqual([items[i].visible for i in (904, 905)], [False, False])
        click(items[903].centre)
        e2e.poll(lambda: controls()[903].checked, 10, "the third item checked")
        click(items[1].centre)
        self.assertEqual(player.wait(20), 0)
        e2e.poll(lambda: self.chars() == "CCC", 10, "the chosen branch typed at the probe")

    def test_form_field_is_filled_from_the_variable_and_replaced_by_real_typing(self):
        player = e2e.Player(self.work, ":$1old\n:%\nYour name?\n1Name\n%\n($1)\n")
        self.addCleanup(player.kill)
        open_panel()
        items = controls()
        self.assertEqual(items[501].text, "old")
        self.assertFalse(items[521].visible, "the one-field form shows no label")
        self.assertEqual(items[303].text, "Your name? ")
        # The field has the focus with its text selected: typing replaces it.
        wait_keys_reach_panel()
        e2e.xdotool("type", "--delay", "30", "new")
        e2e.poll(lambda: controls()[501].text == "new", 10, "the typed text in the field")
        e2e.xdotool("key", "Return")
        self.assertEqual(player.wait(20), 0)
        e2e.poll(lambda: self.chars() == "(new)", 10, "the form value typed at the probe")


if __name__ == "__main__":
    unittest.main()
