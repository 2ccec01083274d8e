"""The panels at 120 and 144 dots per inch: korvel.exe under Wine on a
desktop of its own whose prefix has that DPI (tools/wine-desktop --dpi; the
shared desktop of the other tests stays at 96) shows every template, with
the 3-D look and with ":R0", with each control inside the panel's client
area and the panel on the screen, each text inside its control as the
control's font measures it (kvinspect fit), the text panel's text fitted by the
same rule as at 96 dpi and the cursor parked on Continue.  Each panel is
ended with a real click on its Stop button."""

import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.engine_tables import PanelTemplate, panel_templates  # noqa: E402

DPIS = (120, 144)
SCREEN = (1024, 768)
DESKTOP = e2e.ROOT / "tools" / "wine-desktop"
SHARED = e2e.env.WINE_DIR

TEXT = ("This is a text panel.  The lines of the script run together into one "
        "flowing text.\n.SA line that begins with .S starts a paragraph,\n.Nand .N a new line.")
LONG = " ".join(["Words enough to need a smaller font or the scrolling box."] * 11)
MENU = ("Where would you like to go next?\n1Intro|The introduction\n2Typing|Typing text\n"
        "3Mouse|Moving the mouse\n4Panels|Tutorial panels\n5End|Nothing more, thanks\n"
        "6Six|Sixth choice\n7Seven|Seventh choice\n8Eight|Eighth choice\n9Nine|Ninth choice")
FORM = ("Tell the demonstration about yourself.\n1Name\n2Company\n3Town\n4Country\n5Phone\n"
        "6E-mail\n7Department\n8Role\n9Notes")

# (template, script) for every template the resources hold.
def panel_script(template: PanelTemplate) -> str:
    """A script that shows `template` with content for all it holds."""
    command = {"text": ":#", "menu": ":*", "form": ":%"}[template.kind] + template.size
    if template.kind == "text":
        return f"{command}\n{TEXT}\n#\n"
    if template.kind == "menu":
        return f"{command}\n{MENU}\n*\n"
    if template.name == "DLGEDIT_1":
        return f":$1Ada\n{command}\nWhat is your name?\n1Name\n%\n"
    return f":$1Ada\n:$2Example Ltd\n{command}\n{FORM}\n%\n"


PANELS = [(template.name, panel_script(template)) for template in panel_templates()]


def template_sizes():
    """{template: (width, height)} in dialog units, read from the resources."""
    text = (e2e.ROOT / "resources" / "panels.dlg").read_text()
    sizes = {m[0]: (int(m[1]), int(m[2])) for m in
             re.findall(r"^KV_(?:DIALOG|TEXT_PANEL)\((\w+), \d+, \d+, (\d+), (\d+)", text, re.M)}
    assert len(sizes) == 11, sizes
    return sizes


def desktop(command, *args):
    result = subprocess.run([str(DESKTOP), command, *map(str, args)], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=240)
    if result.returncode != 0:
        raise AssertionError(f"tools/wine-desktop {command} failed: {result.stderr}")


class Control:
    def __init__(self, line):
        fields = line.split()
        self.id, self.cls, self.visible = int(fields[0]), fields[1], fields[2] == "1"
        self.rect = tuple(int(v) for v in fields[3:7])
        self.room = (int(fields[7]), int(fields[8]))
        self.need = (int(fields[9]), int(fields[10]))
        self.lines = int(fields[11])


def measure():
    """(client size, dpi, base units, text height, {id: Control}) of the open panel."""
    lines = e2e.inspect_out("fit").splitlines()
    head = lines[0].split()
    controls = {c.id: c for c in (Control(line) for line in lines[1:] if line.strip())}
    return (int(head[1]), int(head[2])), int(head[3]), (int(head[4]), int(head[5])), int(head[6]), controls


def settled():
    """The panel's measures once two readings agree (the look enlarges its
    framed statics once, at their first paint)."""
    readings = []

    def same_twice():
        readings.append(e2e.inspect_out("fit"))
        return len(readings) > 1 and readings[-1] == readings[-2]
    e2e.poll(same_twice, 15, "the panel's controls at rest", interval=0.2)
    return measure()


def mul_div(a, b, c):
    """a * b / c rounded to the nearest, as MulDiv has it (for positive values)."""
    return (a * b + c // 2) // c


def faults(template, size, dpi, base, tm_height, controls, window):
    """What is wrong with the panel's layout, as readable lines."""
    found = []
    client_w, client_h = size
    width, height = template_sizes()[template]
    # The probe's font is the one the dialog manager made: the panel is the
    # template's size in the base units of that font.
    if (client_w, client_h) != (mul_div(width, base[0], 4), mul_div(height, base[1], 8)):
        found.append(f"client {size} is not {width}x{height} units of {base}: the probe's font is not the panel's")
    left, top, right, bottom = window
    if left < 0 or top < 0 or right > SCREEN[0] or bottom > SCREEN[1]:
        found.append(f"the panel {window} leaves the screen")
    for c in controls.values():
        if not c.visible:
            continue
        l, t, r, b = c.rect
        if l < 0 or t < 0 or r > client_w or b > client_h:
            found.append(f"{c.id} {c.cls} at {c.rect} is cut off by the client area {size}")
        if (c.need[0] > c.room[0] or c.need[1] > c.room[1]) and c.room != (0, 0):
            found.append(f"{c.id} {c.cls}: the text needs {c.need}, the control has room for {c.room}")
    if 303 in controls and controls[303].cls == "Edit":
        text, scroll = controls[303], controls[101]
        # The rule: the text stays in 303 when its wrapped lines fit the box
        # at the line height, else it shrinks or goes to the scrolling box.
        if text.visible == scroll.visible:
            found.append("exactly one of the text boxes shows")
        elif scroll.visible and scroll.lines <= scroll.room[1] // tm_height:
            found.append(f"{scroll.lines} lines scroll although {scroll.room[1] // tm_height} fit")
    return found


class HighDpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.check_setup()
        cls.desktops = {}
        for dpi in DPIS:
            where = SHARED.parent / f"{SHARED.name}-dpi{dpi}"
            cls.desktops[dpi] = where
            desktop("start", "--tidy", "--dpi", dpi, where)

    @classmethod
    def tearDownClass(cls):
        for where in cls.desktops.values():
            desktop("stop", where)
        e2e.env.WINE_DIR = SHARED

    def on(self, dpi):
        """Points the helpers at the desktop of `dpi` for the rest of the case."""
        e2e.env.WINE_DIR = self.desktops[dpi]
        self.addCleanup(setattr, e2e.env, "WINE_DIR", SHARED)

    def show(self, name, script):
        """Opens the panel, returns its faults and measures, ends it with Stop."""
        player = e2e.Player(e2e.scratch(f"hidpi_{name}"), script)
        try:
            line = e2e.poll(lambda: e2e.inspect("panel")[1] if e2e.inspect("panel")[0] == 0 else None, 30,
                            f"the panel {name}")
            window = tuple(int(v) for v in line.split()[1:5])
            size, dpi, base, tm_height, controls = settled()
            template = name.split(" ")[0]
            found = faults(template, size, dpi, base, tm_height, controls, window)
            # The cursor waits on Continue (where it is shown).
            cont = controls[1].rect
            client = tuple(int(v) for v in line.split()[6:8])
            _, x, y = e2e.cursor()
            if controls[1].visible and not (cont[0] <= x - client[0] < cont[2] and cont[1] <= y - client[1] < cont[3]):
                found.append(f"the cursor {x},{y} is not on Continue {cont}")
            stop = controls[2].rect
            e2e.xdotool("mousemove", client[0] + (stop[0] + stop[2]) // 2, client[1] + (stop[1] + stop[3]) // 2,
                        "click", "1")
            self.assertEqual(player.wait(20), 0)
            return dpi, found, controls
        finally:
            player.kill()

    def test_the_prefix_has_the_dpi_and_the_shared_one_keeps_96(self):
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.on(dpi)
                self.assertEqual(e2e.inspect_out("dpi").split(), [str(dpi), str(dpi)])
        e2e.env.WINE_DIR = SHARED
        self.assertEqual(e2e.inspect_out("dpi").split(), ["96", "96"])

    def test_every_template_shows_whole_with_its_texts_inside(self):
        for dpi in DPIS:
            self.on(dpi)
            for template, script in PANELS:
                for look in ("", ":R0\n"):
                    with self.subTest(dpi=dpi, template=template, look=look.strip() or "3-D"):
                        got, found, _ = self.show(f"{template} {dpi}{look.strip()}", look + script)
                        self.assertEqual(got, dpi)
                        self.assertEqual(found, [])

    def test_a_long_text_shrinks_no_further_than_the_floor_or_scrolls(self):
        # :F6 lets the medium panel's text shrink a pixel at a time; at the
        # template's 8 points (:F8) it goes straight to the scrolling box.
        for dpi in DPIS:
            self.on(dpi)
            for floor, shrinks in ((6, True), (8, False)):
                with self.subTest(dpi=dpi, floor=floor):
                    _, found, controls = self.show(f"DLGTEXT_MEDIUM {dpi} F{floor}",
                                                   f":F{floor}\n:#M\n{LONG}\n#\n")
                    self.assertEqual(found, [])
                    self.assertEqual(controls[303].visible, shrinks)
                    if shrinks:
                        # A line of the shrunk font is at least the floor's
                        # pixels (6 points at this DPI) and smaller than the
                        # template's.
                        text = controls[303]
                        line_height = text.need[1] // text.lines
                        self.assertGreaterEqual(line_height, floor * dpi // 72)

    def test_a_centred_continue_stays_inside_the_panel(self):
        # :X0 hides Stop and moves Continue to the middle, in pixels of the panel.
        for dpi in DPIS:
            self.on(dpi)
            with self.subTest(dpi=dpi):
                player = e2e.Player(e2e.scratch(f"hidpi_centred_{dpi}"), f":X0\n:#S\n{TEXT}\n#\n")
                try:
                    e2e.poll(lambda: e2e.inspect("panel")[0] == 0, 30, "the panel")
                    size, _, base, tm_height, controls = settled()
                    window = tuple(int(v) for v in e2e.inspect_out("panel").split()[1:5])
                    self.assertEqual(faults("DLGTEXT_SMALL", size, dpi, base, tm_height, controls, window), [])
                    # Centred on the panel's outer width, in its client area:
                    # off the middle by the width of the dialog frame.
                    cont = controls[1].rect
                    frame = (window[2] - window[0]) - size[0]
                    self.assertLessEqual(abs((cont[0] + cont[2]) - size[0]), frame + 1)
                    client = tuple(int(v) for v in e2e.inspect_out("panel").split()[6:8])
                    e2e.xdotool("mousemove", client[0] + (cont[0] + cont[2]) // 2,
                                client[1] + (cont[1] + cont[3]) // 2, "click", "1")
                    self.assertEqual(player.wait(20), 0)
                finally:
                    player.kill()


if __name__ == "__main__":
    unittest.main()
