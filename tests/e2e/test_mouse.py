"""Mouse playback against real windows: a scaled move and a click in
notepad's client area put the caret on the character under the cursor; a
press over notepad's menu bar opens its menu, which an escaped Escape closes;
and the mouse messages arrive at the probe exactly as posted, with the 0x0200
mark, the MK_ flags of the buttons held and the keys, and client
coordinates for presses and moves alike."""

import difflib
import math
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402

WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK = 0x200, 0x201, 0x202, 0x203
WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP = 0x204, 0x205, 0x207, 0x208
WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP = 0xA0, 0xA1, 0xA2
MARK, MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON = 0x200, 1, 2, 4, 8, 0x10
HTCAPTION, HTMENU = 2, 5
CLIENT_MOUSE = range(0x200, 0x20E)
NONCLIENT_MOUSE = range(0xA0, 0xAE)
POPUP_MENU_CLASS = "#32768"

# Notepad's text: the click goes onto character CLICKED of the first line.
LINES = ("abcdefghijklmnop", "second line")
TYPED = "]!".join(LINES)  # "]!" is Enter
CLICKED = 7               # the "h"
LAUNCH = ":(notepad.exe|1\n"  # maximised, so that every launch has the same geometry
MENU_OFFSET = (12, -6)    # from the client area's top left: on the menu bar's first item


def setUpModule():
    e2e.check_setup()


def pack(x, y):
    """An lParam holding two signed 16-bit coordinates."""
    return ((y & 0xFFFF) << 16) | (x & 0xFFFF)


def rects(title):
    """(window, client) rectangles of `title` in screen coordinates, each
    (left, top, right, bottom)."""
    numbers = [int(n) for n in re.findall(r"-?\d+", e2e.inspect_out("rect", title))]
    return tuple(numbers[:4]), tuple(numbers[4:8])


def char_positions(title, cls, *indexes):
    """Top-left corners of characters of the child of class `cls`, in the
    client coordinates of the window `title`."""
    out = e2e.inspect_out("charpos", title, cls, *indexes).split("\n")
    positions = []
    for line in out[:len(indexes)]:
        if line.strip() == "none":
            raise AssertionError(f"the edit control has no character at one of {indexes}")
        positions.append(tuple(int(n) for n in line.split()))
    return positions


def hit_code(x, y):
    return int(e2e.inspect_out("hittest", x, y).split()[-1])


def visible_popup_menus():
    """Lines of kvinspect's list ("HANDLE VISIBLE CLASS|TITLE") of shown popup menus."""
    shown = [line.split(" ", 2) for line in e2e.inspect_out("list").splitlines()]
    return [f for f in shown if len(f) == 3 and f[1] == "1" and f[2].startswith(POPUP_MENU_CLASS + "|")]


def in_menu_mode():
    return int(e2e.inspect_out("menumode", e2e.NOTEPAD))


def scaled(u, size, design):
    """The pixel offset that the player makes of u script units in a frame of
    `size` pixels for a design of `design` units: truncated toward zero."""
    return math.trunc(u * (size / design))


def units_for(pixel, size, design):
    """Script units that land exactly on `pixel` of the frame."""
    start = math.floor(pixel * design / size) - 2
    for u in range(start, start + 6):
        if scaled(u, size, design) == pixel:
            return u
    raise AssertionError(f"no script unit reaches pixel {pixel} at {size}/{design}")


class NotepadMouse(unittest.TestCase):
    """Notepad's geometry is measured once from a run that launches it the
    same way and types the same text; the scripts are written from it."""

    @classmethod
    def setUpClass(cls):
        e2e.close_window(e2e.NOTEPAD)
        work = e2e.scratch("mouse_measure")
        try:
            if e2e.play(work, LAUNCH + TYPED + "\n") != 0:
                raise AssertionError("the measuring run failed")
            cls.geometry = cls.measure()
        finally:
            e2e.close_window(e2e.NOTEPAD)

    @staticmethod
    def measure():
        window, client = rects(e2e.NOTEPAD)
        second_line = len(LINES[0]) + 2  # behind the CR LF
        chars = char_positions(e2e.NOTEPAD, "Edit", CLICKED, CLICKED + 1, second_line)
        menu_point = (client[0] + MENU_OFFSET[0], client[1] + MENU_OFFSET[1])
        return {"window": window, "client": client, "chars": chars,
                "menu_point": menu_point, "menu_hit": hit_code(*menu_point)}

    def setUp(self):
        e2e.close_window(e2e.NOTEPAD)
        self.addCleanup(e2e.close_window, e2e.NOTEPAD)

    def test_scaled_click_in_client_area_places_the_caret(self):
        client = self.geometry["client"]
        (cx, cy), (next_x, _), (_, second_y) = self.geometry["chars"]
        width, height = client[2] - client[0], client[3] - client[1]
        # A quarter into the character, half a line down: the caret goes
        # before it, and a pixel or two off would not move it.
        target = (cx + max(1, (next_x - cx) // 4), cy + (second_y - cy) // 2)
        # Not the client's size, nor a whole multiple of it.
        design = (width * 3 // 2 + 1, height * 3 // 2 + 1)
        ux, uy = (units_for(p, size, d) for p, size, d in zip(target, (width, height), design))
        script = (LAUNCH + TYPED + "\n"
                  f":S{design[0]}|{design[1]}\n"
                  ":OAC\n"
                  f":M{ux}|{uy}|5\n"
                  ":BL1\n"
                  ":BL0\n"
                  "X\n")
        work = e2e.scratch("mouse_click")
        self.assertEqual(e2e.play(work, script), 0)
        now = self.measure()
        self.assertEqual((now["window"], now["client"]), (self.geometry["window"], client),
                         "notepad's window moved between the measuring run and this one")
        self.assertEqual(now["chars"][0], (cx, cy), "the clicked character moved")
        expected = LINES[0][:CLICKED] + "X" + LINES[0][CLICKED:] + "\r\n" + LINES[1]
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), expected,
                         f"clicked at client pixel {target} ({ux}|{uy} of {design[0]}|{design[1]})")

    def test_press_on_menu_bar_opens_the_menu_and_escape_closes_it(self):
        window, point = self.geometry["window"], self.geometry["menu_point"]
        self.assertEqual(self.geometry["menu_hit"], HTMENU, f"{point} is not on notepad's menu bar")
        width, height = window[2] - window[0], window[3] - window[1]
        design = (width * 3 // 2 + 1, height * 3 // 2 + 1)
        ux, uy = (units_for(p - origin, size, d)
                  for p, origin, size, d in zip(point, window[:2], (width, height), design))
        # The long step interval holds the menu open for the test to see it,
        # and then the menu bar after the first Escape.  As on the platform,
        # that Escape closes the popup opened with the mouse and leaves the
        # menu bar in menu mode; a second one ends menu mode, and the "q"
        # after it must reach the text, not a menu.
        script = (LAUNCH + "ab\n"
                  f":S{design[0]}|{design[1]}\n"
                  ":OAW\n"
                  f":M{ux}|{uy}|3\n"
                  ":BL1:=4000]Z:=1]Zq\n")
        work = e2e.scratch("mouse_menu")
        player = e2e.Player(work, script)
        try:
            e2e.poll(visible_popup_menus, 20, "a popup menu after the press on the menu bar")
            self.assertTrue(player.running())
            e2e.poll(lambda: not visible_popup_menus(), 10, "the popup menu to close")
            # Still in menu mode: the first Escape closed it, not the second
            # or the end of the run.
            self.assertEqual(in_menu_mode(), 1, "the popup closed, but not by the first Escape")
            self.assertTrue(player.running(), "the run ended before the Escape was checked")
            self.assertEqual(player.wait(30), 0)
        finally:
            player.kill()
        self.assertEqual(in_menu_mode(), 0)
        self.assertEqual(e2e.inspect_out("text", e2e.NOTEPAD, "Edit"), "abq")


class ProbeMouseMessages(unittest.TestCase):
    def test_messages_arrive_exactly_as_posted(self):
        work = e2e.scratch("mouse_messages")
        e2e.move_cursor(800, 600)  # away from the probe: no real mouse messages
        probe = e2e.Probe(work)
        self.addCleanup(probe.close)
        window, client = rects(probe.title)
        cases = probe_cases(window, client)
        script = "".join(line + "\n" for _, lines, _ in cases for line in lines)
        self.assertEqual(e2e.play(work, script), 0)
        expected = [e for _, _, msgs in cases for e in msgs]

        def posted():
            # The player's client messages carry its mark.  The cursor moves
            # of the player make Wine send moves of its own, unmarked, with
            # the real hit code: the player's non-client messages are the
            # others.
            return [m.triple() for m in probe.messages()
                    if (m.msg in CLIENT_MOUSE and m.wparam & MARK) or
                    (m.msg in NONCLIENT_MOUSE and m.msg != WM_NCMOUSEMOVE)]
        try:
            e2e.poll(lambda: len(posted()) >= len(expected), 5, f"{len(expected)} mouse messages")
        except AssertionError:
            pass  # the comparison below shows what is missing
        got = posted()
        self.assertEqual(e2e.inspect_out("movesize", probe.title).strip(), "0",
                         "the release after the press on the caption did not end the move loop")
        if got != expected:
            diff = "\n".join(difflib.unified_diff([describe(e) for e in expected],
                                                  [describe(g) for g in got],
                                                  "expected", "arrived", lineterm=""))
            cases_text = "\n".join(f"  {what}: {lines}" for what, lines, _ in cases)
            self.fail(f"mouse messages differ:\n{diff}\ncases in order:\n{cases_text}")


def describe(triple):
    names = {WM_MOUSEMOVE: "MOUSEMOVE", WM_LBUTTONDOWN: "LBUTTONDOWN", WM_LBUTTONUP: "LBUTTONUP",
             WM_LBUTTONDBLCLK: "LBUTTONDBLCLK", WM_RBUTTONDOWN: "RBUTTONDOWN",
             WM_RBUTTONUP: "RBUTTONUP", WM_MBUTTONDOWN: "MBUTTONDOWN", WM_MBUTTONUP: "MBUTTONUP",
             WM_NCMOUSEMOVE: "NCMOUSEMOVE", WM_NCLBUTTONDOWN: "NCLBUTTONDOWN",
             WM_NCLBUTTONUP: "NCLBUTTONUP"}
    kind, wparam, lparam = triple
    x, y = lparam & 0xFFFF, lparam >> 16
    return f"{names.get(kind, hex(kind))} {wparam:#06x} ({x},{y})"


def probe_cases(window, client):
    """(what, script lines, expected messages) in the order they run, for
    the probe at `window` and `client` (screen rectangles).  The probe is
    the active window, and the moves stay over it."""
    def move(screen, flags=0):
        """A move, at the point as the probe reads it: the cursor's own move
        makes Wine send one at the same point."""
        return (WM_MOUSEMOVE, MARK | flags, pack(screen[0] - client[0], screen[1] - client[1]))

    def press(message, screen, flags=0, moved=False):
        """A press where the cursor is; a move first only where the cursor
        has moved since the last move the player posted."""
        at = pack(screen[0] - client[0], screen[1] - client[1])
        return [(WM_MOUSEMOVE, MARK | flags, at)] * moved + [(message, MARK | flags, at)]

    def nc_press(message, screen, code):
        return [(message, code, pack(*screen))]

    # The screen at half size: a script unit is two pixels.
    twice = lambda x, y: (2 * x, 2 * y)  # noqa: E731
    # The probe's client area in a design of 3/2 of its size plus one, so
    # that the scale is no simple fraction and truncation matters.
    width, height = client[2] - client[0], client[3] - client[1]
    design = (width * 3 // 2 + 1, height * 3 // 2 + 1)
    u, v = design[0] // 3 + 1, design[1] // 2 + 1
    in_client = (client[0] + scaled(u, width, design[0]), client[1] + scaled(v, height, design[1]))
    # Whole window, unscaled: a point on the caption, one below it.
    on_caption = (window[0] + 200, window[1] + 8)
    assert hit_code(*on_caption) == HTCAPTION, f"{on_caption} is not on the probe's caption"
    in_window = (window[0] + 30, window[1] + 60)

    return [
        ("screen frame scaled by :S", [":S512|384", ":OS", ":M150|100"], [move(twice(150, 100))]),
        ("a 4-step move visits the nearest-integer steps in order", [":M160|110|4"],
         [move(twice(*p)) for p in ((152, 102), (155, 105), (157, 107), (160, 110))]),
        ("eased moves (:~0|0|1): the same five steps there and back, slow at both ends",
         [":~0|0|1", ":M180|130|5", ":M160|110|5", ":~"],
         [move(twice(*p)) for p in ((162, 112), (167, 117), (173, 123), (178, 128), (180, 130),
                                    (178, 128), (173, 123), (167, 117), (162, 112), (160, 110))]),
        ("Shift from :K marks moves and presses", [":KS1", ":M170|120", ":BL1", ":BL0", ":KS0"],
         [move(twice(170, 120), MK_SHIFT)] +
         press(WM_LBUTTONDOWN, twice(170, 120), MK_LBUTTON | MK_SHIFT) +
         press(WM_LBUTTONUP, twice(170, 120), MK_SHIFT)),
        ("Control and the right button", [":KC1", ":BR1", ":BR0", ":KC0"],
         press(WM_RBUTTONDOWN, twice(170, 120), MK_RBUTTON | MK_CONTROL) +
         press(WM_RBUTTONUP, twice(170, 120), MK_CONTROL)),
        ("a move with the button down carries its flag; presses where the cursor is post no move",
         [":BL1", ":M175|125", ":BL0"],
         press(WM_LBUTTONDOWN, twice(170, 120), MK_LBUTTON) + [move(twice(175, 125), MK_LBUTTON)] +
         press(WM_LBUTTONUP, twice(175, 125))),
        ("double-click (the button's flag on it, as on a press) and the middle button",
         [":BL2", ":BM1", ":BM0"],
         press(WM_LBUTTONDBLCLK, twice(175, 125), MK_LBUTTON) +
         press(WM_MBUTTONDOWN, twice(175, 125), MK_MBUTTON) +
         press(WM_MBUTTONUP, twice(175, 125))),
        ("the active window's client area, scaled", [":OFC", f":S{design[0]}|{design[1]}",
                                                     f":M{u}|{v}", ":BL1", ":BL0"],
         [move(in_client)] + press(WM_LBUTTONDOWN, in_client, MK_LBUTTON) +
         press(WM_LBUTTONUP, in_client)),
        ("the active window's whole rectangle, unscaled", [":OFWA", ":M30|60", ":BL1", ":BL0"],
         [move(in_window)] + press(WM_LBUTTONDOWN, in_window, MK_LBUTTON) +
         press(WM_LBUTTONUP, in_window)),
        # The release goes to the move loop the press starts, which takes it
        # from the queue without handing it on (the test sees the loop end).
        # The move there is a frame move, as Wine's own (not told apart here).
        ("on the caption: the press with HTCAPTION, in screen coordinates",
         [":M200|8", ":BL1", ":BL0"],
         nc_press(WM_NCLBUTTONDOWN, on_caption, HTCAPTION)),
    ]


if __name__ == "__main__":
    unittest.main()
