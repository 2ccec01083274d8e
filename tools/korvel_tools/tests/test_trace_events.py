"""The trace's lines as typed events: each event with its optional fields, lines a reader skips, and
every format the player writes (core/trace_events.h) known to the parser."""

import re
import unittest
from pathlib import Path

from korvel_tools import trace_events as te

ROOT = Path(__file__).resolve().parents[3]

CASES = [
    ("start tutorial de.txt", te.Start("tutorial de.txt")),
    ("line 12", te.Line(12)),
    ("window 65620", te.Window(65620)),
    ("focus 131090", te.Focus(131090)),
    ("error Can't find label: <:LX>\\n at  two blanks", te.Error("Can't find label: <:LX>\n at  two blanks")),
    ("error ", te.Error("")),
    ("end 1", te.End(1)),
    ("end -1", te.End(-1)),
    ("panel form 7 12 0", te.PanelStart("form", 7, 12, 0)),
    ("panel ready", te.PanelReady()),
    ("panel place 404 280 637 488", te.PanelPlace((404, 280, 637, 488))),
    ("panel place -4 0 10 10 later", te.PanelPlace((-4, 0, 10, 10))),
    ("control continue 512 400", te.Control("continue", None, 512, 400)),
    ("control field 2 300 210", te.Control("field", 2, 300, 210)),
    ("key 35 ctrl", te.Key(35, "ctrl")),
    ("key 13 - 10 700 12 716", te.Key(13, "-", (10, 700, 12, 716))),
    ("key 70 ctrl+shift on Edit 15 0 20 800 600",
     te.Key(70, "ctrl+shift", None, te.OnControl("Edit", 15, (0, 20, 800, 600), ""))),
    ("key 9 - 1 2 3 4 on Rich_Edit_20W 0 -4 0 10 10 first  line\\nsecond",
     te.Key(9, "-", (1, 2, 3, 4), te.OnControl("Rich_Edit_20W", 0, (-4, 0, 10, 10), "first  line\nsecond"))),
    ("click L 100 200", te.Click("L", False, 100, 200)),
    ("click R double 100 200 1 2 3 4", te.Click("R", True, 100, 200, (1, 2, 3, 4))),
    ("click L 40 10 on menubar 2 30 0 60 20 Search",
     te.Click("L", False, 40, 10, None, te.OnControl("menubar", 2, (30, 0, 60, 20), "Search"))),
    ("char 228", te.Char(228)),
    ("char 128512 on Edit 15 0 20 800 600 a",
     te.Char(128512, te.OnControl("Edit", 15, (0, 20, 800, 600), "a"))),
    # Fields a later player adds at the end are passed over.
    ("line 3 more", te.Line(3)),
    ("key 13 - 1 2 3 4 later", te.Key(13, "-", (1, 2, 3, 4))),
    ("panel text 3 4 0 later", te.PanelStart("text", 3, 4, 0)),
    # Lines that are no event the parser knows.
    ("", None), ("bogus 1", None), ("line", None), ("line x", None), ("window ", None), ("panel text 3 x 0", None),
    ("panel place 1 2 3", None), ("panel place 1 2 3 x", None), ("control stop 1", None), ("control item 2 3", None), ("key x -", None), ("key 13", None), ("click L 10", None),
    ("click LL 10 20", None), ("char -1", None), ("char 1114112", None), ("char", None),
]


class Parsing(unittest.TestCase):
    def test_each_line_gives_its_event(self):
        for line, event in CASES:
            with self.subTest(line=line):
                self.assertEqual(te.parse(line), event)

    def test_a_trace_file_reads_with_crlf_and_unknown_lines_left_out(self):
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "trace"
            path.write_bytes(b"start s.txt\r\nline 1\r\nsomething new 1 2\r\nchar 252\r\nend 0")
            self.assertEqual(te.read_trace(path), [te.Start("s.txt"), te.Line(1), te.Char(252), te.End(0)])
        self.assertEqual(te.Char(252).character, "\u00fc")


class EveryWrittenEvent(unittest.TestCase):
    def test_the_players_events_and_the_parsers_are_the_same(self):
        """The events that core/trace_events.h writes are those that the
        cases above parse: an event added on one side only fails here."""
        header = (ROOT / "core" / "trace_events.h").read_text()
        def name(form: str) -> str:
            return " ".join(form.split(" ")[:2]) if form.split(" ")[:2] in (["panel", "ready"], ["panel", "place"]) \
                else form.split(" ")[0]
        written = {name(form) for form in re.findall(r'TraceEvent\(shell, "([^"]+)"', header)}
        parsed = {name(line) for line, event in CASES if event is not None}
        self.assertEqual(written, parsed)


if __name__ == "__main__":
    unittest.main()
