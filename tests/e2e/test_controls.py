"""Controls by name end to end on Wine's notepad through korvel.exe: ":>"
finds the Search menu, its item "Go To..." and the Go To Line dialog's
button by their names with notepad restored, maximised and moved, and every
click lands on the control named (the trace's "on" fields say which); a
panel anchored with ":^" stands beside the button, not over it, and the
button is framed in magenta while the panel shows and not after; the
recorder writes a person's clicks on the menu and the button as ":>" lines
and a click into the dialog's edit as the place inside it by its ID, which
play back with the window elsewhere."""

import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e import panels  # noqa: E402
from korvel_tools.e2e.controls import (BY_NAME, GO_TO, Rect, clicks, close_all,  # noqa: E402
                                        control_rect, landing_faults, opening, traced_player)
from korvel_tools.e2e.screen import Shot  # noqa: E402
from korvel_tools.trace_events import Click  # noqa: E402

RECORD = e2e.ROOT / "tools" / "record"
MAGENTA = (255, 0, 255)
LINE_NUMBER = 404  # the Go To Line dialog's edit


def setUpModule() -> None:
    e2e.check_setup()


def frame_points(rect: Rect) -> list[tuple[int, int]]:
    """A pixel inside the highlight's band on each side of `rect`, 2 px out."""
    left, top, right, bottom = rect
    mx, my = (left + right) // 2, (top + bottom) // 2
    return [(mx, top - 2), (mx, bottom + 1), (left - 2, my), (right + 1, my)]


def frame_colours(rect: Rect) -> list[tuple[int, ...]]:
    left, top, right, bottom = rect
    shot = Shot(left - 8, top - 8, right + 8, bottom + 8)
    return [shot.at(x, y) for x, y in frame_points(rect)]


class ByName(unittest.TestCase):
    """The same script by names with notepad restored, maximised and moved."""

    def setUp(self) -> None:
        close_all()
        self.addCleanup(close_all)
        self.work = e2e.scratch("controls")

    def run_by_name(self, first_line: str) -> list[Click]:
        player, trace = traced_player(self.work, first_line + BY_NAME)
        rc = player.wait(60)
        self.assertEqual(rc, 0, (self.work / "player.out").read_text(errors="replace"))
        # The last click pressed Go To, which closes the dialog.
        e2e.wait_gone(GO_TO, 10)
        return clicks(trace)

    def test_search_go_to_and_the_button_land_wherever_notepad_stands(self) -> None:
        seen = {}
        for placement in ("restored", "maximised", "moved"):
            with self.subTest(placement=placement):
                close_all()
                found = self.run_by_name(opening(placement, self.work))
                self.assertEqual(landing_faults(found), [], found)
                self.assertEqual(e2e.window_state(e2e.NOTEPAD)["zoomed"], int(placement == "maximised"))
                seen[placement] = [(c.x, c.y) for c in found]
        # The three placements put the controls in three different places.
        self.assertEqual(len({tuple(points) for points in seen.values()}), len(seen), seen)

    def test_a_control_that_never_comes_ends_the_run_with_its_line(self) -> None:
        player = e2e.Player(self.work, ":(notepad.exe\n:>No Such Button|2\n")
        e2e.answer_error_box("The control <No Such Button> did not appear in the window in front within "
                             "10 seconds (line 2)", timeout=30)
        self.assertEqual(player.wait(20), 1)


class Anchored(unittest.TestCase):
    """A panel anchored to the Go To button stands beside it, the button
    framed while the panel shows."""

    def setUp(self) -> None:
        close_all()
        self.addCleanup(close_all)
        self.work = e2e.scratch("controls_anchor")

    def test_the_panel_stands_beside_the_framed_button(self) -> None:
        script = (":(notepad.exe\n:>Search|2\n:BL1:BL0\n:>Go To|2\n:BL1:BL0\n"
                  f":W{GO_TO}\n:^Go To\n:#\nPress Go To to jump to the line.\n#\n")
        player = e2e.Player(self.work, script)
        try:
            handle, panel, _ = panels.open_panel(30)
            button = control_rect(GO_TO, 1)
            panels.wait_keys_reach_panel()
            time.sleep(0.3)  # the frame's four windows paint after the panel's placement
            during = frame_colours(button)
            left, top, right, bottom = button
            pl, pt, pr, pb = panel
            width = pr - pl
            # Not over the control or its frame, and right of it, the side
            # with room on this screen; along that side centred on it as far
            # as the screen allows (a tall panel beside a button near the
            # top of the screen stands at the top).
            overlaps = pl < right + 4 and pr > left - 4 and pt < bottom + 4 and pb > top - 4
            self.assertFalse(overlaps, f"panel {panel} over the button {button}")
            self.assertLessEqual(right + 4 + width, 1024)
            self.assertGreaterEqual(pl, right + 4, f"panel {panel} not right of the button {button}")
            centred = (top + bottom) // 2 - (pb - pt) // 2
            self.assertLessEqual(abs(pt - max(0, min(768 - (pb - pt), centred))), 1, (panel, button))
            self.assertEqual(during, [MAGENTA] * 4, f"the frame around {button} while the panel shows")
            panels.click(panels.controls()[1].centre)  # Continue, as the viewer presses it
            self.assertEqual(player.wait(30), 0, (self.work / "player.out").read_text(errors="replace"))
        finally:
            player.kill()
        # The dialog is still open; the frame around its button has gone.
        self.assertTrue(e2e.window_exists(GO_TO))
        e2e.poll(lambda: MAGENTA not in frame_colours(control_rect(GO_TO, 1)), 5,
                 "the frame gone once the panel closed")


class Recorded(unittest.TestCase):
    """A person's clicks on the menu bar, the menu's item, into the dialog's
    edit and on its button recorded as ":>" lines, played back with notepad
    maximised."""

    edit: tuple[int, int, int, int]

    def setUp(self) -> None:
        close_all()
        self.addCleanup(close_all)
        self.work = e2e.scratch("controls_record")

    def record(self, out: Path) -> list[tuple[int, int]]:
        """Records the author's three clicks; their screen points."""
        log = open(self.work / "record.out", "wb")
        self.addCleanup(log.close)
        recorder = subprocess.Popen([str(RECORD), str(out), "notepad.exe"], env=e2e.wine_env(),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)

        def stop() -> None:
            if recorder.poll() is None:
                recorder.kill()
        self.addCleanup(stop)
        e2e.wait_window(e2e.NOTEPAD, 30)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front")
        e2e.give_x_focus(e2e.NOTEPAD)
        time.sleep(1.0)  # the recorder's watch is set once the program is idle
        points = []
        # The menu bar's third item, Search (x 68 to 103 of the window with
        # Wine's default font), between the title and the client area.
        window = [int(v) for v in e2e.inspect_out("rect", e2e.NOTEPAD).split()[1:5]]
        client_top = int(e2e.inspect_out("rect", e2e.NOTEPAD).split()[7])
        points.append((window[0] + 85, client_top - 9))
        e2e.xdotool("mousemove", *points[-1])
        time.sleep(0.3)
        e2e.xdotool("click", "1")
        e2e.poll(lambda: e2e.inspect("popup", e2e.NOTEPAD)[0] == 0, 10, "the Search menu open")
        time.sleep(0.5)
        # Its last item, Go To...
        pl, _, _, pb = (int(v) for v in e2e.inspect_out("popup", e2e.NOTEPAD).split())
        points.append((pl + 30, pb - 12))
        e2e.xdotool("mousemove", *points[-1])
        # A press that closes what it clicks (this item, the dialog's button
        # below) is named from the recorder's note of the control under the
        # resting cursor, taken every 250 ms: the cursor rests there a few
        # of those, as a person's does before the click.
        time.sleep(0.8)
        e2e.xdotool("click", "1")
        e2e.wait_window(GO_TO, 10)
        e2e.give_x_focus(GO_TO)
        time.sleep(0.5)
        # Into the line number's edit, 6 pixels from its left edge (before
        # the digit it holds), then onto Go To.
        left, top, right, bottom = self.edit = control_rect(GO_TO, LINE_NUMBER)
        points.append((left + 6, (top + bottom) // 2))
        e2e.xdotool("mousemove", *points[-1])
        time.sleep(0.3)
        e2e.xdotool("click", "1")
        time.sleep(0.5)
        left, top, right, bottom = control_rect(GO_TO, 1)
        points.append(((left + right) // 2, (top + bottom) // 2))
        e2e.xdotool("mousemove", *points[-1])
        time.sleep(0.8)
        e2e.xdotool("click", "1")
        e2e.wait_gone(GO_TO, 10)
        e2e.poll(lambda: e2e.inspect_out("fg").strip() == e2e.NOTEPAD, 10, "notepad in front again")
        e2e.give_x_focus(e2e.NOTEPAD)
        time.sleep(1.0)
        e2e.xdotool("key", "--delay", "400", "Escape", "Escape")
        self.assertEqual(recorder.wait(60), 0, (self.work / "record.out").read_text(errors="replace"))
        return points

    def test_clicks_on_the_menu_and_the_button_replay_with_the_window_maximised(self) -> None:
        out = self.work / "demo.txt"
        recorded_at = self.record(out)
        script = out.read_text(encoding="utf-8")
        lines = script.splitlines()
        edit_left, edit_top, _, edit_bottom = self.edit
        inside = f"#{LINE_NUMBER}|6|{(edit_bottom - edit_top) // 2}|1"
        for target in ("Search", "Go To...", inside, "Go To"):
            self.assertIn(f":>{target}", lines, script)
            self.assertEqual(lines[lines.index(f":>{target}") + 1], ":BL1:BL0", script)
        self.assertFalse([line for line in lines if line.startswith(":M")], script)
        e2e.close_window(e2e.NOTEPAD)
        # The same script with notepad maximised: every control elsewhere.
        moved = re.sub(r"^:\(notepad\.exe[^\n]*", ":(notepad.exe|1", script, count=1, flags=re.M)
        self.assertNotEqual(moved, script)
        player, trace = traced_player(self.work, moved)
        self.assertEqual(player.wait(60), 0, (self.work / "player.out").read_text(errors="replace") + moved)
        e2e.wait_gone(GO_TO, 10)
        found = clicks(trace)
        self.assertEqual(len(found), 4, found)
        # The click into the edit, at the same place inside it wherever it stands.
        edit = found.pop(2)
        self.assertEqual((edit.on.window_class, edit.on.id) if edit.on else None, ("Edit", LINE_NUMBER), edit)
        assert edit.on is not None
        self.assertEqual((edit.x - edit.on.rect[0], edit.y - edit.on.rect[1]), (6, (edit_bottom - edit_top) // 2))
        self.assertNotEqual(edit.on.rect[:2], (edit_left, edit_top), "the dialog stands elsewhere")
        self.assertEqual(landing_faults(found), [], (found, moved))
        self.assertEqual(e2e.window_state(e2e.NOTEPAD)["zoomed"], 1)
        replayed_at = [(c.x, c.y) for c in found]
        self.assertNotEqual(replayed_at[0], recorded_at[0], "the menu bar's item stands elsewhere")


if __name__ == "__main__":
    unittest.main()
