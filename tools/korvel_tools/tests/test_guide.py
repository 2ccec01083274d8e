"""The illustrated guide's pure parts: the steps a trace makes, the crop
around a rectangle, the word table, and the escaping of the pages."""

import html.parser
import re
import unittest

from korvel_tools import guide_html, guide_md
from korvel_tools.guide import WORDS, Page, Picture, Step, Words, panel_content, steps_from_trace
from korvel_tools.guide_pictures import LEAST_CROP, MARGIN, crop_box, frame_in_crop
from korvel_tools.plan import Plan
from korvel_tools.trace_events import OnControl

SCRIPT = """\
:(notepad.exe|1
line one]!
:M120|48
:BL1:BL0
:#MRU
Welcome here.
.SPress Continue.
.Nor Enter.
#
:N&Weiter|&Abbrechen
:*M
Where to?
1A|First way
2B|
3C|Third way
*
:%S
Your name?
1Name
2Town
%
""".split("\n")
EDIT = "on Edit 15 4 52 1020 740"
FIELD = "on Edit 404 300 200 420 222"


def names(trace, plan=None, language="en", script=SCRIPT):
    words = Words(language)
    return [words.name(s) for s in steps_from_trace(trace, script, plan)]


def chars(text, on=""):
    return [f"char {ord(c)}" + (f" {on}" if on else "") for c in text]


class StepsFromTrace(unittest.TestCase):
    def test_table_of_traces_and_their_steps(self):
        cases = [
            ("a launch names its command line, without the show digit",
             ["start s.txt", "line 1", "window 65580"], ["Start notepad.exe"]),
            ("a window found is no step", ["line 3", "window 65580"], []),
            ("typing runs over the script's lines and ends at a named key",
             ["line 2", *chars("line ", EDIT), "line 3", *chars("one", EDIT), f"key 13 - 20 60 22 76 {EDIT}"],
             ['Type "line one" into the editor', "Press Enter"]),
            ("typed text with no control named",
             ["line 2", *chars('<a & "b">ü😀')], ['Type "<a & "b">ü😀"']),
            ("another control ends a typing run", [*chars("12", EDIT), *chars("34", FIELD)],
             ['Type "12" into the editor', 'Type "34" into the field']),
            ("a chord and a key with the caret and the control",
             ["key 70 ctrl", "key 115 alt+shift 10 10 12 26", f"key 36 ctrl+shift {EDIT}"],
             ["Press Ctrl+F", "Press Alt+Shift+F4", "Press Ctrl+Shift+Home"]),
            ("clicks on controls take their text, menus' items too",
             ["click L 90 30 on menubar 2 80 22 120 40 Search",
              "click L 100 190 on menuitem 24 70 180 200 198 Go To...",
              "click L 380 210 on Button 1 340 200 420 222 Go To",
              "click L double 380 210 on Button 2 340 200 420 222 Cancel",
              "click R 500 400 on Static_Text 0 480 390 520 410 Two words  apart"],
             ["Click Search", "Click Go To...", "Click Go To", "Double-click Cancel",
              "Right-click Two words  apart"]),
            ("a click on an edit control is named by what it is, not by what it holds",
             [f"click L 300 300 {EDIT} Hello world", f"click L 360 211 {FIELD} 12"],
             ["Click the editor", "Click the field"]),
            ("a click with no control is named by its place, the caret before the control",
             ["click L 120 48", "click M 5 6 10 10 12 26"], ["Click at 120, 48", "Middle-click at 5, 6"]),
            ("lines a reader does not know are skipped, within a typing run too",
             ["frobnicate 1 2", *chars("o"), "char", "char x", "char 1114112", "key", "key x -", "click L",
              "panel text", *chars("k"), "end 0"], ['Type "ok"']),
        ]
        for name, trace, wanted in cases:
            with self.subTest(name):
                self.assertEqual(names(trace), wanted)

    def test_the_control_fields_are_read_as_given(self):
        [click, typed] = steps_from_trace(["click L 90 30 10 20 12 36 on Rich_Edit 7 0 0 100 50 a\\nb",
                                           "char 120 on Edit 3 1 2 3 4"], SCRIPT)
        self.assertEqual(click.control, OnControl("Rich_Edit", 7, (0, 0, 100, 50), "a\nb"))
        self.assertEqual((click.place, click.frame, click.moment), ((90, 30), (0, 0, 100, 50), "before"))
        self.assertEqual((typed.control.text, typed.frame, typed.moment), ("", (1, 2, 3, 4), "after"))
        [key, bare_key] = steps_from_trace([f"key 13 - 20 60 22 76 {EDIT}", f"key 9 - {EDIT}"], SCRIPT)
        self.assertEqual((key.frame, key.control.id), ((20, 60, 22, 76), 15), "the caret framed, where it shows")
        self.assertEqual(bare_key.frame, (4, 52, 1020, 740))
        [bare] = steps_from_trace(["click L 120 48"], SCRIPT)
        self.assertEqual(bare.frame, (108, 36, 132, 60), "the place framed")

    def test_panels_their_text_and_the_viewers_answer(self):
        plan = Plan()
        plan.given = True
        plan.choices = [2]
        plan.fills = {2: "Köln & <Bonn>", 5: "no such field"}
        trace = ["line 5", "panel text 5 9 0", "panel place 400 317 624 452", "control continue 10 10", "panel ready",
                 "line 10",
                 "panel menu 11 8 0", "panel ready", "panel form 17 4 0", "panel ready",
                 "panel text 5 9 3000", "panel ready"]
        steps = steps_from_trace(trace, SCRIPT, plan)
        self.assertEqual([s.kind for s in steps], ["panel"] * 4)
        text, menu, form, timed = steps
        self.assertEqual(text.paragraphs, ["Welcome here.", "Press Continue.\nor Enter."])
        self.assertEqual(text.event, 5, "its moment: the panel on the screen")
        self.assertEqual(menu.paragraphs, ["Where to?"])
        self.assertEqual(menu.items, ["First way", "", "Third way"])
        # Item 2 has no caption and is not shown: the first shown is taken.
        self.assertEqual(menu.chose, "First way")
        for language, wanted in [
                ("en", [["Click Continue"], ["Choose First way", "Click Weiter"],
                        ['Type "Köln & <Bonn>" into Town', "Click Weiter"], []]),
                ("de", [["Auf Weiter klicken"], ["First way wählen", "Auf Weiter klicken"],
                        ["„Köln & <Bonn>“ in Town eingeben", "Auf Weiter klicken"], []])]:
            words = Words(language)
            self.assertEqual([[words.answer(a) for a in s.answer] for s in steps], wanted, language)
        plan.stop_at_panel = 1
        [stopped] = steps_from_trace(trace[:5], SCRIPT, plan)
        self.assertEqual(Words("en").answer(stopped.answer[0]), "Click Stop")
        self.assertEqual(steps_from_trace(trace[:5], SCRIPT)[0].answer, [], "no plan: nobody answers")

    def test_panel_content_of_each_kind(self):
        lines = ["", "a", "", "b", ".Sc", ".N", "#", "after"]
        self.assertEqual(panel_content(lines, "text", 1), (["a  b", "c"], {}))
        self.assertEqual(panel_content(["1x|Old", "1y|New", "0z|Zero", "9", "*"], "menu", 0),
                         (["0z|Zero"], {1: "New"}))
        self.assertEqual(panel_content(["Who?", "1Name", "2", "%"], "form", 0), (["Who?"], {1: "Name", 2: ""}))


class Crop(unittest.TestCase):
    SCREEN = (1024, 768)

    def test_crop_around_a_rectangle(self):
        w, h = LEAST_CROP
        cases = [
            ("no rectangle: the whole screen", None, (0, 0, 1024, 768)),
            ("in the middle: centred", (500, 380, 540, 400), (520 - w // 2, 390 - h // 2, 520 + w // 2, 390 + h // 2)),
            ("at the top left corner", (0, 0, 30, 20), (0, 0, w, h)),
            ("at the bottom right corner", (1000, 750, 1024, 768), (1024 - w, 768 - h, 1024, 768)),
            ("partly off the screen", (-50, 700, 40, 800), (0, 768 - h, w, 768)),
            ("wholly off the screen", (2000, 2000, 2100, 2100), (0, 0, 1024, 768)),
            ("larger than the least crop: with its margin", (100, 100, 700, 500),
             (100 - MARGIN, 100 - MARGIN, 700 + MARGIN, 500 + MARGIN)),
            ("nearly the whole screen: the whole screen", (4, 40, 1020, 740), (0, 0, 1024, 768)),
        ]
        for name, frame, box in cases:
            with self.subTest(name):
                self.assertEqual(crop_box(frame, self.SCREEN), box)
                if frame is not None and box != (0, 0, 1024, 768):
                    self.assertLessEqual(box[0], max(frame[0], 0))
                    self.assertGreaterEqual(box[2], min(frame[2], 1024))
        self.assertEqual(crop_box((10, 10, 20, 20), (300, 200)), (0, 0, 300, 200), "a screen below the least crop")

    def test_a_caret_in_a_control_keeps_the_controls_edges_where_it_fits(self):
        w, h = LEAST_CROP
        editor = (300, 200, 900, 700)
        cases = [
            ("near the control's start: centred as without it", (520, 220, 521, 234), (280, 67, 280 + w, 67 + h)),
            ("further along the line: from the control's left edge", (700, 220, 701, 234),
             (292, 67, 292 + w, 67 + h)),
            ("too far for the edge: centred, inside the screen", (880, 220, 881, 234), (1024 - w, 67, 1024, 67 + h)),
            ("low in the control, near enough: from its top edge", (320, 420, 321, 434), (80, 192, 80 + w, 192 + h)),
            ("at the control's far bottom: centred, inside the screen", (320, 680, 321, 694),
             (80, 768 - h, 80 + w, 768)),
        ]
        for name, caret, box in cases:
            with self.subTest(name):
                self.assertEqual(crop_box(caret, self.SCREEN, context=editor), box)
                self.assertTrue(box[0] <= caret[0] - MARGIN and caret[2] + MARGIN <= box[2], "the caret with its margin")
        self.assertEqual(crop_box((700, 220, 701, 234), self.SCREEN, context=(4, 52, 1020, 740)),
                         (460, 44, 460 + w, 44 + h), "the control's top edge kept, its left one too far")

    def test_the_frame_stays_inside_the_picture(self):
        self.assertEqual(frame_in_crop((0, 0, 30, 20), (0, 0, 480, 320)), (0, 0, 30, 20))
        self.assertEqual(frame_in_crop((-50, 700, 40, 800), (0, 448, 480, 768)), (0, 252, 40, 319))
        self.assertIsNone(frame_in_crop((600, 0, 700, 10), (0, 0, 480, 320)), "outside: nothing drawn")


class WordTable(unittest.TestCase):
    def test_every_language_has_every_word_and_the_same_places(self):
        english = WORDS["en"]
        for language, table in WORDS.items():
            with self.subTest(language):
                self.assertEqual(set(table), set(english))
                for key, template in table.items():
                    self.assertEqual(sorted(set(template.count("{%d}" % i) for i in range(3))),
                                     sorted(set(english[key].count("{%d}" % i) for i in range(3))), key)
        with self.assertRaises(ValueError):
            Words("fr")

    def test_german_words_and_keys(self):
        trace = ["line 1", "window 1", *chars("Grüße", EDIT), "key 70 ctrl", "key 46 shift",
                 "click L 90 30 on menubar 2 80 22 120 40 Suchen", "click L 120 48"]
        self.assertEqual(names(trace, language="de"),
                         ["notepad.exe starten", "„Grüße“ in den Editor eingeben", "Strg+F drücken",
                          "Umschalt+Entf drücken", "Auf Suchen klicken", "Auf die Stelle 120, 48 klicken"])


class Escaping(unittest.TestCase):
    TEXTS = ['<b>bold</b> & "quoted" \'single\'', "Ärger ü 😀 日本", "a*b*_c_ `code` [link](x) ~~no~~",
             "# not a heading", "1. not a list", "- nor this", "&amp; &copy;", "back\\slash"]

    def page(self, text):
        step = Step("type", text)
        panel = Step("panel", text, paragraphs=[text, text], items=[text], answer=[("fill", text, text)])
        return Page(text, Words("en"), [step, panel], [Picture("step 01 ü.png", 10, 20), None])

    def test_html_shows_every_text_as_written(self):
        for text in self.TEXTS:
            with self.subTest(text):
                page = guide_html.guide_page(self.page(text))
                seen = Collect()
                seen.feed(page)
                self.assertIn(f'Type "{text}"', seen.text)
                self.assertIn(text, seen.text)
                self.assertEqual(seen.images, [("step%2001%20%C3%BC.png", f'Step 1: Type "{text}"')])
                self.assertEqual(seen.tags & {"script", "link", "iframe"}, set(), "nothing from elsewhere")

    def test_markdown_leaves_no_markup_of_the_text(self):
        for text in self.TEXTS:
            with self.subTest(text):
                out = guide_md.text(text)
                # Each character of markup is escaped: taking the escapes out gives the text back.
                self.assertEqual(unescape_md(out), text)
                self.assertNotRegex(out, r"(?<!\\)[<>&*_`\[\]~]")
                self.assertFalse(out.startswith(("#", "1.", "-")), out)
        self.assertEqual(guide_md.text("one\ntwo"), "one  \ntwo")
        md = guide_md.guide_text(self.page("x"))
        self.assertIn("![Step 1: Type \"x\"](step%2001%20%C3%BC.png)", md)


def unescape_md(text):
    return re.sub(r"\\(.)", r"\1", text)


class Collect(html.parser.HTMLParser):
    """The text, the pictures and the tags of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = ""
        self.images = []
        self.tags = set()

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "img":
            attrs = dict(attrs)
            self.images.append((attrs["src"], attrs["alt"]))

    def handle_data(self, data):
        self.text += data



class CameraMoments(unittest.TestCase):
    def test_each_moment_gets_the_sample_of_its_time(self):
        from korvel_tools.guide_pictures import Camera
        camera = Camera(lambda: b"grabbed now", interval=60)
        got = []
        camera.before(5.0, got.append)
        self.assertEqual(got, [], "nothing kept yet: the first sample to come")
        camera.keep(1.0, b"a")
        for t in (2.0, 3.0, 4.0):
            camera.keep(t, b"b")
        camera.keep(4.5, b"c")
        self.assertEqual([t for t, _ in camera.history], [1.0, 2.0, 4.0, 4.5], "a still screen kept once, to its end")
        for moment, wanted in [(2.5, b"b"), (1.5, b"a"), (0.5, b"a"), (4.2, b"b"), (9.0, b"c")]:
            camera.before(moment, got.append)
            self.assertEqual(got[-1], wanted, f"before {moment}")
        camera.after(3.5, got.append)
        self.assertEqual(got[-1], b"b", "a moment past: the first kept sample since")
        camera.after(6.0, got.append)
        camera.keep(5.0, b"d")
        camera.keep(6.0, b"e")
        self.assertEqual(got[-1], b"e", "the first sample begun at its moment")
        camera.keep(6.5, b"f")
        flushed = []
        camera.after(20.0, flushed.append, earliest=4.8)  # the step at 4.8, its picture wanted at 20
        camera.after(20.0, flushed.append, earliest=5.2)  # nothing from 5.2 to the next step's 5.5
        camera.after(20.0, flushed.append, earliest=7.0)  # nothing kept from 7 on
        camera.flush(5.5)
        self.assertEqual(flushed, [b"d", b"e", b"grabbed now"],
                         "the next step began at 5.5: the last sample before it, else the first after the step")
        self.assertEqual(camera.waiting, [])
        for start, end, wanted in [(4.0, 6.2, b"e"), (4.4, 4.9, b"c"), (4.7, 4.9, b"d")]:
            camera.between(start, end, got.append)
            self.assertEqual(got[-1], wanted, f"between {start} and {end}")

    def test_the_camera_samples_in_its_thread_until_stopped(self):
        import threading
        import time
        from korvel_tools.guide_pictures import Camera
        count = [0]

        def grabber():
            count[0] += 1
            return b"%d" % count[0]
        camera = Camera(grabber, interval=0.02)
        done = threading.Event()
        got = {}
        camera.start()
        camera.after(time.monotonic() + 0.1, lambda s: (got.setdefault("after", s), done.set()))
        self.assertTrue(done.wait(5))
        camera.after(time.monotonic() + 60, lambda s: got.setdefault("stopped", s))
        camera.stop()
        self.assertGreater(int(got["after"]), 1)
        self.assertGreater(int(got["stopped"]), int(got["after"]), "what waits at the stop gets a last sample")
        self.assertEqual(count[0], int(got["stopped"]))


if __name__ == "__main__":
    unittest.main()
