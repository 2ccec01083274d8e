"""The fidelity table: Wine's own programs, each row one action done twice
from the same fresh state, once with xdotool (a person's input through the X
server) and once by korvel.exe playing a script, and the state both leave
read back and compared.  test_fidelity.py asserts the table, and
bench/wine_fidelity.py counts its agreement for one build against another.

A row is a target (the program, the script that brings it into the row's
state, the windows whose state is compared), the action as a list of steps
(each step written both ways by the functions below) and, for a row whose
two results cannot agree, the reason.  Points are found at run time, after
the setup, from the live windows."""

from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Union

from .. import e2e

NOTEPAD = e2e.NOTEPAD
WORDPAD = "Document - Wine Wordpad"
REGEDIT = "Registry Editor"
MINE = "WineMine"
CMD = r"C:\windows\system32\cmd.exe"
FIND, GO_TO, OPEN, SAVE_AS, FONT = "Find", "Go To Line", "Open", "Save As", "Font"
UP, MATCH_CASE = 1056, 1041  # the Find dialog's radio button "Up" and check box "Match case"

Point = tuple[int, int]
Step = tuple[Any, ...]  # (kind, its arguments): see the functions below
# A row's steps: a function among them gives the steps after it, once those before it are done.
Steps = list[Union[Step, Callable[[], "Steps"]]]

# Named keys: xdotool's name and the script's way of pressing them.
KEYS = {"Return": "]!", "Tab": "]~", "BackSpace": "]\\", "Escape": "]Z", "Home": "]H",
        "End": "]E", "Delete": "]D", "Left": "]<", "Right": "]>", "Up": "]^", "Down": "]|",
        "shift+End": "#]E", "shift+Home": "#]H", "ctrl+a": "%a", "ctrl+b": "%b", "ctrl+f": "%f",
        "alt+s": "@s", "alt+e": "@e", "alt+g": "@g", "g": "g", "f": "f", "e": "e"}


# ---- steps: each one written for xdotool and as script text --------------------

def typed(text: str) -> Step:
    return ("type", text)


def keys(*names: str) -> Step:
    return ("keys", names)


def click(point: Point, button: int = 1) -> Step:
    return ("click", point, button)


def double_click(point: Point) -> Step:
    return ("double", point)


def drag(start: Point, end: Point) -> Step:
    return ("drag", start, end)


def wait_for(title: str) -> Step:
    return ("wait", title)


def script_text(text: str) -> str:
    """Text the player types exactly as written."""
    return "".join("]" + c if c in "#%@]:$" else c for c in text)


def script_of(steps: list[Step]) -> str:
    lines: list[str] = []
    line = ""
    for step in steps:
        kind = step[0]
        if kind == "type":
            line += script_text(step[1])
        elif kind == "keys":
            line += "".join(KEYS[k] for k in step[1])
        else:
            if line:
                lines.append(line)
                line = ""
            if kind == "click":
                (x, y), button = step[1], "LMR"[step[2] - 1]
                lines += [f":M{x}|{y}", f":B{button}1:B{button}0"]
            elif kind == "double":
                x, y = step[1]
                lines += [f":M{x}|{y}", ":BL1:BL0:BL2:BL0"]
            elif kind == "drag":
                (x1, y1), (x2, y2) = step[1], step[2]
                lines += [f":M{x1}|{y1}", ":BL1", f":M{x2}|{y2}|8", ":BL0"]
            elif kind == "wait":
                lines.append(f":W{step[1]}")
    if line:
        lines.append(line)
    return "\n".join(lines) + "\n"


def xdotool_of(steps: list[Step]) -> str:
    """The xdotool commands of the steps, for the docs page."""
    out = []
    for step in steps:
        kind = step[0]
        if kind == "type":
            out.append(f"type '{step[1]}'")
        elif kind == "keys":
            out.append("key " + " ".join(step[1]))
        elif kind == "click":
            out.append(f"mousemove {step[1][0]} {step[1][1]} click {step[2]}")
        elif kind == "double":
            out.append(f"mousemove {step[1][0]} {step[1][1]} click --repeat 2 1")
        elif kind == "drag":
            out.append(f"mousemove {step[1][0]} {step[1][1]} mousedown 1 mousemove {step[2][0]} {step[2][1]} mouseup 1")
        elif kind == "wait":
            out.append(f"(wait for {step[1]}, X focus to it)")
    return "; ".join(out)


def play_by_xdotool(steps: list[Step], front: str) -> None:
    e2e.give_x_focus(front)
    for step in steps:
        kind = step[0]
        if kind == "type":
            e2e.xdotool("type", "--delay", 30, step[1])
        elif kind == "keys":
            for k in step[1]:
                e2e.xdotool("key", "--delay", 30, k)
        elif kind in ("click", "double"):
            e2e.move_cursor(*step[1])
            if kind == "click":
                e2e.xdotool("click", step[2])
            else:
                e2e.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        elif kind == "drag":
            e2e.move_cursor(*step[1])
            e2e.xdotool("mousedown", 1)
            e2e.xdotool("mousemove", "--sync", *step[2])
            e2e.move_cursor(*step[2])
            e2e.xdotool("mouseup", 1)
        elif kind == "wait":
            e2e.wait_window(step[1])
            e2e.poll(lambda: e2e.inspect_out("fg").strip() == step[1], 10, f"{step[1]} in front")
            e2e.give_x_focus(step[1])


# ---- where things are ---------------------------------------------------------------

def client(title: str) -> list[int]:
    n = [int(v) for v in e2e.inspect_out("rect", title).split()[1:] if v.lstrip("-").isdigit()]
    return n[4:8]


def char_point(title: str, cls: str, index: int, dx: int = 2, dy: int = 5) -> Point:
    """A point inside character `index` of TITLE's first CLASS child."""
    px, py = map(int, e2e.inspect_out("charpos", title, cls, index).split("\n")[0].split())
    left, top = client(title)[:2]
    return left + px + dx, top + py + dy


def control_point(title: str, ident: int, dx: int | None = None) -> Point:
    l, t, r, b, _ = map(int, e2e.inspect_out("control", title, ident).split())
    return (l + dx if dx is not None else (l + r) // 2), (t + b) // 2


def item_point(title: str, cls: str, index: int, dx: int | None = None) -> Point:
    l, t, r, b = map(int, e2e.inspect_out("fiditem", title, cls, index).split())
    return (l + dx if dx is not None else (l + r) // 2), (t + b) // 2


_menus: dict[tuple[str, str], tuple[Point, Point]] = {}


def last_menu_item(title: str, alt_key: str) -> tuple[Point, Point]:
    """(menu bar point, point of the last item) of the menu that Alt+KEY
    opens in TITLE, found once by opening it with its key."""
    if (title, alt_key) not in _menus:
        work = e2e.scratch("fidelity-menu")
        player = e2e.Player(work, f"@{alt_key}:=2500]Z:=1]Z\n")
        try:
            e2e.poll(lambda: e2e.inspect("popup", title)[0] == 0, 15, f"the menu of Alt+{alt_key}")
            left, top, right, bottom = map(int, e2e.inspect_out("popup", title).split())
            player.wait(30)
        finally:
            player.kill()
        bar = (left + 12, client(title)[1] - 8)
        _menus[(title, alt_key)] = (bar, ((left + right) // 2, bottom - 11))
    return _menus[(title, alt_key)]


# ---- the rows ---------------------------------------------------------------------------

@dataclass
class Row:
    target: str         # what is acted on, as the page names it
    action: str         # the kind of action
    setup: str          # the script that brings the target into the row's state
    windows: tuple[str, ...]  # titles whose state is compared (the first is in front after setup)
    steps: Steps | Callable[[], Steps]  # the steps, or a function of nothing returning them (points found live)
    kills: tuple[str, ...] = ()  # more titles to end before and after the row
    files: tuple[str, ...] = ()  # names in the working directory whose content is compared
    pixels: bool = False  # compare the first window's client pixels, not its controls
    different: str = ""  # why the two cannot agree, for a row expected to differ
    front: str = ""     # the window in front after the setup, when not the first of `windows`

    @property
    def name(self) -> str:
        return f"{self.target}: {self.action}"


NOTEPAD_LAUNCH = ":(notepad.exe|1\n"
TEXT = "hello world again"


def notepad(text: str = TEXT) -> str:
    return NOTEPAD_LAUNCH + script_text(text) + "\n"


def rows() -> list[Row]:
    np_text = notepad()
    find = NOTEPAD_LAUNCH + "%f\n:WFind\n"
    go_to = NOTEPAD_LAUNCH + "one]!two]!three]!%g\n:WGo To Line\n"
    open_dlg = NOTEPAD_LAUNCH + "%o\n:WOpen\n"
    save_as = NOTEPAD_LAUNCH + "saved text%s\n:WSave As\n"
    wordpad = ":(write.exe|1\n"
    regedit = ":(regedit.exe|1\n"
    reg_env = regedit + "]|]|]>Environment\n"
    mine = ":(winemine.exe\n"
    cmd = ":(cmd.exe\n"
    edit = "Edit"
    rich = "RichEdit20W"
    return [
        Row("notepad edit", "type", NOTEPAD_LAUNCH, (NOTEPAD,),
            [typed("Hello, World! (1+1=2) #50% @home: $9 [ok]")]),
        Row("notepad edit", "named keys", np_text, (NOTEPAD,),
            [keys("End", "BackSpace", "Home", "Delete", "Right", "shift+End"), typed("X")]),
        Row("notepad edit", "click", np_text, (NOTEPAD,),
            lambda: [click(char_point(NOTEPAD, edit, 8))]),
        Row("notepad edit", "double click", np_text, (NOTEPAD,),
            lambda: [double_click(char_point(NOTEPAD, edit, 8))]),
        Row("notepad edit", "drag", np_text, (NOTEPAD,),
            lambda: [drag(char_point(NOTEPAD, edit, 2, dx=1), char_point(NOTEPAD, edit, 13, dx=1))]),
        Row("notepad menu", "menu by keys (Search, Go To)", NOTEPAD_LAUNCH, (GO_TO,),
            [keys("alt+s", "g"), wait_for(GO_TO)], kills=(GO_TO,), front=NOTEPAD),
        Row("notepad menu", "menu by mouse (Search, Go To)", NOTEPAD_LAUNCH, (GO_TO,),
            lambda: [click(last_menu_item(NOTEPAD, "s")[0]), click(last_menu_item(NOTEPAD, "s")[1]),
                     wait_for(GO_TO)], kills=(GO_TO,), front=NOTEPAD),
        Row("notepad menu", "menu by keys (Edit, Select all)", np_text, (NOTEPAD,),
            [keys("alt+e"), typed("a")]),
        Row("notepad Find", "click a radio button in a group box", find, (FIND,),
            lambda: [click(control_point(FIND, UP, dx=8))], kills=(FIND,)),
        Row("notepad Find", "click a check box", find, (FIND,),
            lambda: [click(control_point(FIND, MATCH_CASE, dx=8))], kills=(FIND,)),
        Row("notepad Find", "type", find, (FIND,), [typed("Needle 42")], kills=(FIND,)),
        Row("notepad Find", "named keys (Tab)", find, (FIND,), [keys("Tab", "Tab")], kills=(FIND,)),
        Row("notepad Go To", "type and Enter", go_to, (NOTEPAD,), [typed("2"), keys("Return")],
            kills=(GO_TO,), front=GO_TO),
        Row("notepad Go To", "click a button", go_to, (NOTEPAD,),
            lambda: [click(control_point(GO_TO, 2))], kills=(GO_TO,), front=GO_TO),
        Row("wordpad document", "type", wordpad, (WORDPAD,), [typed("Rich text, typed: 100% #1")]),
        Row("wordpad document", "double click", wordpad + script_text(TEXT) + "\n", (WORDPAD,),
            lambda: [double_click(char_point(WORDPAD, rich, 8))]),
        Row("wordpad format bar", "click Bold, type", wordpad, (WORDPAD,),
            lambda: [click(item_point(WORDPAD, "ToolbarWindow32", 0)), typed("bold")]),
        Row("wordpad format bar", "named keys (Ctrl+B), type", wordpad, (WORDPAD,),
            [keys("ctrl+b"), typed("bold")]),
        Row("Open dialog", "type a name", open_dlg, (OPEN,), [typed("b.txt")], kills=(OPEN,)),
        Row("Open dialog", "click a file", open_dlg, (OPEN,),
            lambda: [click(item_point(OPEN, "SysListView32", 1))], kills=(OPEN,)),
        Row("Open dialog", "double click a folder", open_dlg, (OPEN,),
            lambda: [double_click(item_point(OPEN, "SysListView32", 0))], kills=(OPEN,)),
        Row("Save As dialog", "type a name and Enter", save_as, (NOTEPAD,),
            lambda: [typed(windows_path(WORK[0] / "kept.txt")), keys("Return")], kills=(SAVE_AS, "kept.txt - Notepad"), front=SAVE_AS, files=("kept.txt",)),
        Row("Font dialog", "menu by mouse (Edit, Font), click a size", NOTEPAD_LAUNCH, (FONT,),
            lambda: [click(last_menu_item(NOTEPAD, "e")[0]), click(last_menu_item(NOTEPAD, "e")[1]),
                     wait_for(FONT), lambda: [click(item_point(FONT, "ComboLBox:2", 3))]], kills=(FONT,),
            front=NOTEPAD),
        Row("cmd.exe", "type a line", cmd, (CMD,), [typed("echo typed line>fid.out"), keys("Return")],
            kills=(CMD,), files=("fid.out",)),
        Row("cmd.exe", "named keys", cmd, (CMD,),
            [typed("xcho keys>fid.out"), keys("Home", "Delete"), typed("e"), keys("End", "Return")],
            kills=(CMD,), files=("fid.out",)),
        Row("regedit tree", "click", regedit, (REGEDIT,), lambda: [click(item_point(REGEDIT, "SysTreeView32", 2))]),
        Row("regedit tree", "double click", regedit, (REGEDIT,),
            lambda: [double_click(item_point(REGEDIT, "SysTreeView32", 2))]),
        Row("regedit tree", "named keys", regedit, (REGEDIT,), [keys("Down", "Down", "Right", "Down")]),
        Row("regedit list", "click a value", reg_env, (REGEDIT,),
            lambda: [click(item_point(REGEDIT, "SysListView32", 1))]),
        Row("winemine field", "right click (a flag)", mine, (MINE,),
            lambda: [click(field_cell(2, 3), button=3)], pixels=True),
        Row("winemine", "menu by keys (Game, Expert)", mine, (MINE,), [keys("alt+g", "e")], pixels=True),
    ]


WORK = [Path(".")]  # the working directory of the row being run


def windows_path(path: str | Path) -> str:
    """The name Wine's programs know a Linux path by (drive Z: is /)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def field_cell(col: int, row: int) -> Point:
    """The middle of a cell of winemine's field (16-pixel cells below the
    counters, as the program draws them)."""
    left, top, right, _ = client(MINE)
    return left + 12 + col * 16 + 8, top + 55 + row * 16 + 8


# ---- running a row ----------------------------------------------------------------------

def titles_to_end(row: Row) -> tuple[str, ...]:
    return tuple(dict.fromkeys(row.kills + row.windows + (NOTEPAD, WORDPAD, REGEDIT, MINE, CMD)))


def end_all(row: Row) -> None:
    for title in titles_to_end(row):
        e2e.close_window(title)


def state(row: Row, work: str | Path) -> str:
    lines: list[str] = []
    for title in row.windows:
        rc, out = e2e.inspect("fidstate", title, *(["pixels"] if row.pixels else []))
        if title == NOTEPAD:
            # Notepad's status bar follows the caret at some input messages
            # only, late by one for some kinds: the selection itself is compared.
            out = "".join(line for line in out.splitlines(True) if "msctls_statusbar32" not in line)
        lines.append(out if rc == 0 else f"{title}: no window\n")
    for name in row.files:
        path = Path(work) / name
        lines.append(f"{name}: " + (repr(path.read_bytes().strip()) if path.exists() else "missing") + "\n")
    return "".join(lines)


def settled(row: Row, work: str | Path, timeout: float = 8) -> str:
    """The state once two readings in a row agree."""
    last: list[str | None] = [None]

    def same() -> bool:
        now = state(row, work)
        ok, last[0] = now == last[0], now
        return ok
    e2e.poll(same, timeout, f"{row.name}: the state to settle", interval=0.2)
    return last[0] or ""


def prepare(work_dir: str | Path) -> None:
    work = Path(work_dir)
    for name in ("a.txt", "b.txt", "c.txt"):
        (work / name).write_text(f"file {name}\n")
    (work / "folder").mkdir(exist_ok=True)
    (work / "folder" / "inside.txt").write_text("inside\n")


def run(row: Row, who: str, work_dir: str | Path) -> tuple[str, list[Step]]:
    """Brings the row's target into its state, does the action `who`'s way
    ("xdotool" or "script") and returns the state it left."""
    end_all(row)
    work = Path(work_dir)
    WORK[0] = work
    for name in row.files:
        (work / name).unlink(missing_ok=True)
    prepare(work)
    rc = e2e.play(work, row.setup)
    if rc != 0:
        raise AssertionError(f"{row.name}: the setup ended with {rc}")
    front = row.front or row.windows[0]
    e2e.poll(lambda: e2e.inspect_out("fg").strip() == front, 10, f"{front} in front")
    settled(row, work)
    pending: Steps = list(row.steps() if callable(row.steps) else row.steps)
    steps: list[Step] = []
    while pending:
        # A function among the steps gives the steps after it once those
        # before it are done (points in a dialog they open); the script's
        # way then plays in parts.
        part: list[Step] = []
        while pending and not callable(pending[0]):
            step = pending.pop(0)
            assert not callable(step)
            part.append(step)
        if who == "xdotool":
            play_by_xdotool(part, front)
        elif part:
            rc = e2e.play(work, script_of(part))
            if rc != 0:
                raise AssertionError(f"{row.name}: the action's script ended with {rc}")
        steps += part
        if pending:
            later = pending.pop(0)
            assert callable(later)
            pending = list(later()) + pending
            front = e2e.inspect_out("fg").strip()
    for name in row.files:
        e2e.poll((work / name).exists, 10, f"{name} written")
    result = settled(row, work)
    return result, steps


def compare(row: Row, work: str | Path) -> tuple[bool, str, str, list[Step]]:
    """(agrees, xdotool's state, the script's state, the steps)."""
    by_hand, steps = run(row, "xdotool", work)
    by_script, _ = run(row, "script", work)
    end_all(row)
    return by_hand == by_script, by_hand, by_script, steps
