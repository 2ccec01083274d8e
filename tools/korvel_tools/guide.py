"""The illustrated guide's steps and words: what a run did, read from the
player's trace and the script, one step for each launch, run of typed
text, named key, click and panel, each with the moment and the place of its
picture, and named in the guide's words (English or German)."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Iterable, Optional, Sequence

from . import trace_events as te
from .captions import key_caption
from .plan import Plan
from .trace_events import OnControl

Rect = tuple[int, int, int, int]  # left, top, right, bottom in screen pixels

CLICK_BOX = 12  # pixels around a click's place that its frame takes when no control is named
EDITOR_HEIGHT = 60  # pixels: an edit control at least this high is an editor, a lower one a field

# The guide's own words, one table a language.  A template's {0}, {1} take
# what the script or the trace gives, shown as written.
WORDS: dict[str, dict[str, str]] = {
    "en": {
        "start": "Start {0}",
        "type": 'Type "{0}"',
        "type into": 'Type "{0}" into {1}',
        "press": "Press {0}",
        "click": "Click {0}",
        "double": "Double-click {0}",
        "right": "Right-click {0}",
        "middle": "Middle-click {0}",
        "at": "at {0}, {1}",
        "at in": "at {0}, {1} in {2}",
        "choose": "Choose {0}",
        "fill": 'Type "{0}" into {1}',
        "empty": "Empty {0}",
        "editor": "the editor",
        "field": "the field",
        "step": "Step {0}",
        "title": "{0}: step by step",
        "plans": "{0}: the guides of its paths",
        "plan": "Path {0}",
        "then": ", then ",
        "no choice": "no menu",
        "continue": "Continue",
        "stop": "Stop",
        "ended": "The run ended with exit code {0}.",
    },
    "de": {
        "start": "{0} starten",
        "type": "„{0}“ eingeben",
        "type into": "„{0}“ in {1} eingeben",
        "press": "{0} drücken",
        "click": "Auf {0} klicken",
        "double": "Auf {0} doppelklicken",
        "right": "Mit der rechten Maustaste auf {0} klicken",
        "middle": "Mit der mittleren Maustaste auf {0} klicken",
        "at": "die Stelle {0}, {1}",
        "at in": "die Stelle {0}, {1} in {2}",
        "choose": "{0} wählen",
        "fill": "„{0}“ in {1} eingeben",
        "empty": "{0} leeren",
        "editor": "den Editor",
        "field": "das Feld",
        "step": "Schritt {0}",
        "title": "{0}: Schritt für Schritt",
        "plans": "{0}: die Anleitungen seiner Wege",
        "plan": "Weg {0}",
        "then": ", dann ",
        "no choice": "kein Menü",
        "continue": "Weiter",
        "stop": "Abbrechen",
        "ended": "Der Lauf endete mit dem Exit-Code {0}.",
    },
}
LANGUAGES = tuple(WORDS)

# The keys' names where a language's keyboards name them otherwise.
KEY_WORDS: dict[str, dict[str, str]] = {
    "en": {},
    "de": {"Ctrl": "Strg", "Shift": "Umschalt", "Enter": "Eingabe", "Backspace": "Rücktaste", "Del": "Entf",
           "Ins": "Einfg", "Home": "Pos1", "End": "Ende", "PgUp": "Bild auf", "PgDn": "Bild ab",
           "Left": "Pfeil links", "Right": "Pfeil rechts", "Up": "Pfeil oben", "Down": "Pfeil unten"},
}


@dataclass
class Step:
    """One step of the guide.  kind: "launch", "type", "key", "click" or
    "panel"; text: the program's command line, the typed text, the key's
    name, or a panel's first paragraph; frame: the rectangle its picture
    frames (None: the whole screen); moment: "before" (a click: the screen
    the viewer clicks on) or "after" the event numbered `event`."""
    kind: str
    text: str = ""
    line: int = 0
    event: int = 0
    moment: str = "after"
    frame: Optional[Rect] = None
    control: Optional[OnControl] = None  # the control the trace names
    place: Optional[tuple[int, int]] = None  # a click's point
    button: str = "L"
    double: bool = False
    window: str = ""  # a click named by its place: the title of the window there, when known
    keys: tuple[int, str] = (0, "-")  # a key's code and modifiers
    panel_kind: str = ""
    paragraphs: list[str] = field(default_factory=list)  # a panel's text
    items: list[str] = field(default_factory=list)  # a menu's choices, a form's labels
    answer: list[tuple[str, str, str]] = field(default_factory=list)  # the viewer's acts: (word, what, where)
    chose: str = ""  # a menu: the caption of the choice taken


def decode_script(data: bytes) -> list[str]:
    """The script's lines, as the player reads them: UTF-8 (with or without
    its mark), else Windows-1252."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252", "replace")
    return text.replace("\r\n", "\n").split("\n")


def launch_command(line: str) -> Optional[str]:
    """The command line of a launch (":(" to the end of the line, without
    its show digit "|d"), or None when the line launches nothing."""
    at = re.search(r"(?<!\]):\(", line)
    if not at:
        return None
    command = line[at.end():]
    return re.sub(r"\|[0-9]$", "", command).strip() or None


def button_captions(line: str) -> Optional[tuple[str, str]]:
    """The panels' button captions a ":N" line sets ("&Weiter|&Abbrechen"),
    without their "&"; ("", "") for ":N" alone (the templates' own)."""
    at = re.search(r"(?<!\]):N(.*)$", line)
    if not at:
        return None
    given = at.group(1)
    if not given:
        return ("", "")
    cont, _, stop = given.partition("|")
    return (strip_mnemonic(cont), strip_mnemonic(stop))


def strip_mnemonic(text: str) -> str:
    return re.sub(r"&(.)", r"\1", text)


def panel_content(lines: Sequence[str], kind: str, line: int) -> tuple[list[str], dict[int, str]]:
    """A panel's paragraphs and its numbered lines (a menu's captions, a
    form's labels), from the lines after its command on `line` up to the
    closing line."""
    closing = {"text": "#", "menu": "*", "form": "%"}.get(kind, "#")
    paragraphs: list[list[str]] = [[]]
    numbered: dict[int, str] = {}
    for text in lines[line:]:
        if text.startswith(closing):
            break
        if kind != "text" and text[:1].isdigit() and text[0] != "0":
            n = int(text[0])
            if kind == "menu":
                if "|" in text:
                    numbered[n] = text.split("|", 1)[1]
            else:
                numbered[n] = text[1:]
            continue
        if kind == "text" and text.startswith(".S"):
            paragraphs.append([])
            text = text[2:]
        elif kind == "text" and text.startswith(".N"):
            paragraphs[-1].append("\n")
            text = text[2:]
        paragraphs[-1].append(text)
    joined = []
    for words in paragraphs:
        text = " ".join(words).replace(" \n ", "\n").replace("\n ", "\n").strip(" ")
        if text.strip():
            joined.append(text.strip())
    return joined, numbered


def target_noun(control: Optional[OnControl]) -> str:
    """The word key of the control typed into ("editor", "field"), "" when
    no control is named."""
    if control is None:
        return ""
    height = control.rect[3] - control.rect[1]
    if control.window_class.lower().startswith("richedit") or (control.window_class.lower() == "edit" and height >= EDITOR_HEIGHT):
        return "editor"
    return "field"


def same_control(a: Optional[OnControl], b: Optional[OnControl]) -> bool:
    if a is None or b is None:
        return a is b
    return (a.window_class, a.id, a.rect) == (b.window_class, b.id, b.rect)


class Steps:
    """The steps of a run, taken one trace line at a time (as tools/play
    follows it) or all at once (`steps_from_trace`).  `plan` gives the
    viewer's answer at each panel that waits for one."""

    def __init__(self, script_lines: Sequence[str], plan: Optional[Plan] = None) -> None:
        self.lines = list(script_lines)
        self.plan = plan or Plan()
        self.steps: list[Step] = []
        self.events = 0
        self.line = 0
        self.typing: Optional[Step] = None
        self.panel: Optional[Step] = None
        self.panels = 0
        self.menus = 0
        self.buttons = ("", "")  # the captions ":N" gave Continue and Stop; "": the language's own
        self.ended: Optional[int] = None

    def script_line(self, number: int) -> str:
        return self.lines[number - 1] if 0 < number <= len(self.lines) else ""

    def take(self, event: Optional[te.Event]) -> Optional[Step]:
        """Takes the event of one trace line (None: a line of no known
        event, counted and skipped); the step it makes whole, if any (a
        typing run is whole once another event comes)."""
        self.events += 1
        index = self.events
        if event is None or isinstance(event, (te.Control, te.PanelPlace, te.Start)):
            return None  # a panel's controls and place belong to it: a typing run goes on
        if isinstance(event, te.Char):
            return self.take_char(event, index)
        if isinstance(event, te.Line):
            self.line = event.number
            captions = button_captions(self.script_line(self.line))
            if captions is not None:
                self.buttons = captions
            return None  # a typing run goes on across the script's lines
        done = self.end_typing()
        step: Optional[Step] = None
        if isinstance(event, te.Window):
            command = launch_command(self.script_line(self.line))
            if command:
                step = Step("launch", command, self.line, index)
        elif isinstance(event, te.Key):
            control = event.on
            frame = event.caret or (control.rect if control else None)  # where the key acts, if shown
            step = Step("key", key_caption(event.code, event.mods), self.line, index, frame=frame,
                        control=control, keys=(event.code, event.mods))
        elif isinstance(event, te.Click):
            control, x, y = event.on, event.x, event.y
            frame = control.rect if control else (x - CLICK_BOX, y - CLICK_BOX, x + CLICK_BOX, y + CLICK_BOX)
            step = Step("click", control.text if control else "", self.line, index, moment="before",
                        frame=frame, control=control, place=(x, y), button=event.button, double=event.double)
        elif isinstance(event, te.PanelReady):
            if self.panel is not None:
                step, self.panel = self.panel, None
                step.event = index
        elif isinstance(event, te.PanelStart):
            self.panels += 1
            self.panel = self.start_panel(event.kind, event.line, event.delay)
        elif isinstance(event, te.End):
            self.ended = event.code
        if step is not None:
            self.steps.append(step)
        return done or step

    def take_char(self, event: te.Char, index: int) -> Optional[Step]:
        control = event.on
        done = None
        if self.typing is not None and not same_control(self.typing.control, control):
            done = self.end_typing()
        if self.typing is None:
            self.typing = Step("type", "", self.line, index, control=control,
                               frame=control.rect if control else None)
            self.steps.append(self.typing)
        self.typing.text += event.character
        self.typing.event = index
        return done

    def end_typing(self) -> Optional[Step]:
        step, self.typing = self.typing, None
        return step

    def start_panel(self, kind: str, line: int, delay: int) -> Step:
        paragraphs, numbered = panel_content(self.lines, kind, line)
        step = Step("panel", paragraphs[0] if paragraphs else "", line, 0, panel_kind=kind,
                    paragraphs=paragraphs, items=[numbered[n] for n in sorted(numbered)])
        if delay != 0 or not self.plan.given:
            return step  # nobody answers it: it continues by itself (or the run ends there)
        if self.plan.stop_at_panel == self.panels:
            step.answer.append(("click", "stop", self.buttons[1]))
            return step
        if kind == "form":
            for n, text in sorted(self.plan.fills.items()):
                if n in numbered:
                    step.answer.append(("fill" if text else "empty", text, numbered[n]))
        if kind == "menu":
            choice = self.plan.choices[self.menus] if self.menus < len(self.plan.choices) else 0
            self.menus += 1
            shown = sorted(n for n, caption in numbered.items() if caption)
            if choice not in shown:
                choice = shown[0] if shown else 0
            if choice:
                step.chose = numbered[choice]
                step.answer.append(("choose", numbered[choice], ""))
        step.answer.append(("click", "continue", self.buttons[0]))
        return step

    def finish(self) -> list[Step]:
        self.end_typing()
        return self.steps


def steps_from_trace(trace: Iterable[str], script_lines: Sequence[str], plan: Optional[Plan] = None) -> list[Step]:
    """The steps of a whole trace, its lines read by trace_events."""
    steps = Steps(script_lines, plan)
    for line in trace:
        steps.take(te.parse(line))
    return steps.finish()


class Words:
    """The guide's words in one language."""

    def __init__(self, language: str) -> None:
        if language not in WORDS:
            raise ValueError(f"no words for the language {language!r}: {', '.join(LANGUAGES)}")
        self.language = language
        self.table = WORDS[language]
        self.keys = KEY_WORDS[language]

    def __getitem__(self, key: str) -> str:
        return self.table[key]

    def key(self, code: int, mods: str) -> str:
        """A key's name on this language's keyboards ("Strg+F")."""
        name = key_caption(code, "-")
        parts = [] if mods == "-" else [m.capitalize() for m in mods.split("+")]
        return "+".join(self.keys.get(part, part) for part in [*parts, name])

    def click_what(self, step: Step) -> str:
        """What a click is on: the control's text (a button's, a menu
        item's), an edit control by what it is, else the place."""
        control = step.control
        if control is not None:
            if control.window_class.lower() == "edit" or control.window_class.lower().startswith("richedit"):
                return self.table[target_noun(control)]  # its text is what it holds
            if control.text.strip():
                return control.text.split("\n", 1)[0].strip()
        x, y = step.place or (0, 0)
        if step.window:
            return self.table["at in"].format(x, y, step.window)
        return self.table["at"].format(x, y)

    def name(self, step: Step) -> str:
        """The step's headline ("Click Search", "Type "line one" into the editor")."""
        if step.kind == "launch":
            return self.table["start"].format(step.text)
        if step.kind == "type":
            noun = target_noun(step.control)
            if noun:
                return self.table["type into"].format(step.text, self.table[noun])
            return self.table["type"].format(step.text)
        if step.kind == "key":
            return self.table["press"].format(self.key(*step.keys))
        if step.kind == "click":
            word = {"R": "right", "M": "middle"}.get(step.button, "double" if step.double else "click")
            return self.table[word].format(self.click_what(step))
        return step.text

    def answer(self, act: tuple[str, str, str]) -> str:
        word, what, where = act
        if word == "click":  # a panel's button: the caption ":N" gave it, else the language's
            return self.table["click"].format(where or self.table[what])
        if word == "fill":
            return self.table["fill"].format(what, where)
        if word == "empty":
            return self.table["empty"].format(where)
        return self.table["choose"].format(what)

    def alt(self, number: int, step: Step) -> str:
        """A picture's alternative text: the step's number and name."""
        name = self.name(step).replace("\n", " ")
        if len(name) > 160:
            name = name[:157].rstrip() + "..."
        return f"{self.table['step'].format(number)}: {name}"


@dataclass
class Picture:
    """A step's picture: its file name beside the pages, its size in pixels."""
    name: str
    width: int
    height: int


@dataclass
class Page:
    """One guide as its writers take it."""
    script: str  # the script's name, shown in the title
    words: Words
    steps: list[Step]
    pictures: list[Optional[Picture]]  # one a step, None where none could be taken
    exit_code: Optional[int] = None  # said below the steps when the run did not end well

    @property
    def title(self) -> str:
        return self.words["title"].format(self.script)
