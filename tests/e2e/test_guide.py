"""tools/play --guide as a user runs it, headless: a tutorial with a launch,
typing, a menu chosen with the mouse, a dialog and a panel makes a guide
whose every step is named and whose every picture exists and decodes, and
which headless Chromium loads with every image in it; --all-paths makes a
guide per plan and an index that names each by its choices, in German;
wrong --guide options are refused before anything starts."""

import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.e2e.play_cmd import run_play  # noqa: E402

GO_TO = "Go To Line"
# Writes, once the page has loaded, each picture's source, whether it is
# complete and its natural width into the page, for --dump-dom to show.
CHECK_SCRIPT = """<script>
window.addEventListener("load", function () {
  var found = [];
  for (var i = 0; i < document.images.length; i++) {
    var img = document.images[i];
    found.push([img.getAttribute("src"), img.complete, img.naturalWidth]);
  }
  var out = document.createElement("pre");
  out.id = "kv-images";
  out.textContent = JSON.stringify(found);
  document.body.appendChild(out);
});
</script>
"""


def setUpModule():
    e2e.check_setup()


def tearDownModule():
    # The desktops of this file's runs would outlast the tests.
    run_play("--stop", timeout=120)


def images_of(page):
    return re.findall(r'<img src="([^"]+)" alt="([^"]*)"', page)


def decodes(path):
    """Whether ImageMagick reads the whole picture without a warning."""
    done = subprocess.run(["convert", "-regard-warnings", str(path), "null:"], capture_output=True, timeout=60)
    return done.returncode == 0


def ocr(path):
    """The words OCR reads in a picture, enlarged twice."""
    big = Path(tempfile.mkdtemp(prefix="guide-ocr.")) / "big.png"
    try:
        subprocess.run(["convert", str(path), "-resize", "200%", str(big)], check=True, timeout=60)
        return subprocess.run(["tesseract", str(big), "-", "--psm", "11"], capture_output=True, text=True,
                              timeout=60).stdout
    finally:
        shutil.rmtree(big.parent, ignore_errors=True)


def chromium_images(folder):
    """(source, complete, natural width) of each picture of index.html as
    headless Chromium loads it from the disk, with no network: the page
    with a script of the test's own added, beside it, and one picture that
    is not there, so that a page whose pictures do not load is seen."""
    page = (folder / "index.html").read_text(encoding="utf-8")
    check = folder / "check.html"
    check.write_text(page.replace("</main>", '<img src="not-there.png" alt="">\n</main>')
                     .replace("</body>", CHECK_SCRIPT + "</body>"), encoding="utf-8")
    profile = tempfile.mkdtemp(prefix="guide-chromium.")
    try:
        done = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               f"--user-data-dir={profile}", "--virtual-time-budget=10000", "--dump-dom",
                               check.as_uri()], capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        check.unlink()
    found = re.search(r'<pre id="kv-images">(.*?)</pre>', done.stdout.decode("utf-8", "replace"))
    if not found:
        raise AssertionError(f"chromium showed no result: {done.stderr.decode('utf-8', 'replace')[-2000:]}")
    return [tuple(i) for i in json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))]


class Guide(unittest.TestCase):
    def test_a_tutorial_makes_a_guide_of_named_steps_whose_pictures_all_load(self):
        work = e2e.scratch("guide_tutorial")
        script = work / "tutorial & ü's.txt"
        # The menu and the dialog's button are reached by the mouse, moved
        # onto them by their names; the dialog's typing is at a viewer's pace.
        script.write_text(":(notepad.exe|1\n:=20\nline one]!Grüße]!\n"
                          f":>Search|4\n:BL1:BL0\n:>Go To|4\n:BL1:BL0\n:W{GO_TO}\n:=150\n2]!\n"
                          f"%g\n:W{GO_TO}\n1\n:>Go To|4\n:BL1:BL0\n"
                          ":#S\nThe caret is on line <1> & \"stays\".\n#\n", encoding="utf-8")
        out = work / "guide"
        rc, _, err = run_play("--guide", out, "--read", "0.5", script)
        self.assertEqual(rc, 0, err)
        self.assertIn(f"written to {out / 'index.html'}", err)
        page = (out / "index.html").read_text(encoding="utf-8")
        md = (out / "guide.md").read_text(encoding="utf-8")
        names = re.findall(r'<p class="name">(.*?)</p>', page)
        # The controls by the names the trace gives: the menu's, its item's
        # and the dialog's button's texts; an edit control by what it is.
        self.assertEqual(names, ["Start notepad.exe", "Type &quot;line one&quot; into the editor", "Press Enter",
                                 "Type &quot;Grüße&quot; into the editor", "Press Enter", "Click Search",
                                 "Click Go To...", "Type &quot;2&quot; into the field", "Press Enter", "Press Ctrl+G",
                                 "Type &quot;1&quot; into the field", "Click Go To"])
        self.assertIn("<p>The caret is on line &lt;1&gt; &amp; &quot;stays&quot;.</p>", page)
        self.assertIn("<h1>tutorial &amp; ü&#x27;s.txt: step by step</h1>", page)
        self.assertIn("> The caret is on line \\<1\\> \\& \"stays\".", md)
        self.assertNotRegex(page, r"<script|<link|https?:", "the page stands alone")

        images = images_of(page)
        self.assertEqual(len(images), len(names) + 1, "a picture a step")
        for number, (src, alt) in enumerate(images, 1):
            self.assertTrue(alt.startswith(f"Step {number}: "), alt)
            self.assertTrue(decodes(out / src), src)
            self.assertIn(f"]({src})", md)
        # The click's picture is cropped around the menu, the panel's the whole screen.
        size = subprocess.run(["identify", "-format", "%w %h", str(out / images[5][0])], capture_output=True,
                              text=True).stdout.split()
        self.assertLess(int(size[0]) * int(size[1]), 1024 * 768 * 0.5, "cropped")
        size = subprocess.run(["identify", "-format", "%w %h", str(out / images[-1][0])], capture_output=True,
                              text=True).stdout.split()
        self.assertEqual(size, ["1024", "768"])

        # A typing run's picture shows the whole of its text and not yet what
        # the key after it does: the dialog is still open before its Enter.
        self.assertRegex(ocr(out / images[1][0]), r"line one", "all of the typed text")
        self.assertRegex(ocr(out / images[7][0]), r"Line\s*Number", "typed into the dialog, before the Enter")
        self.assertNotRegex(ocr(out / images[8][0]), r"Line\s*Number", "the Enter closed it")
        self.assertRegex(ocr(out / images[10][0]), r"Line\s*Number", "typed into the dialog, before the click")
        # The click on the button: the dialog before it, the button framed.
        button = out / images[11][0]
        self.assertRegex(ocr(button), r"Line\s*Number")
        pixels = subprocess.run(["convert", str(button), "-depth", "8", "txt:-"], capture_output=True, text=True,
                                timeout=60).stdout
        self.assertGreater(pixels.upper().count("#D2201A"), 100, "the control framed")

        loaded = chromium_images(out)
        self.assertEqual(loaded[-1], ("not-there.png", True, 0), "a picture that is not there shows as such")
        self.assertEqual([src for src, _, _ in loaded[:-1]], [src for src, _ in images])
        for src, complete, width in loaded[:-1]:
            self.assertTrue(complete and width > 0, f"{src} did not load in chromium")

    def test_all_paths_make_a_guide_per_plan_and_an_index_named_by_the_choices(self):
        work = e2e.scratch("guide_paths")
        script = work / "wege.txt"
        script.write_text(":(notepad.exe\n:N&Weiter|&Abbrechen\n:*S\nWohin?\n1A|Nach links\n2B|Nach rechts\n*\n"
                          ":LA\nlinks]!\n:GEnde\n:LB\n%a]!\n:LEnde\n", encoding="utf-8")
        out = work / "guides"
        rc, stdout, err = run_play("--all-paths", "--guide", out, "--guide-lang", "de", "--read", "0.3", script,
                                   timeout=300)
        self.assertEqual(rc, 0, err)
        index = (out / "index.html").read_text(encoding="utf-8")
        self.assertEqual(re.findall(r'<a href="([^"]+)">([^<]+)</a>', index),
                         [("choose-1/index.html", "Nach links"), ("choose-2/index.html", "Nach rechts")])
        self.assertIn('<html lang="de">', index)
        left = (out / "choose-1" / "index.html").read_text(encoding="utf-8")
        right = (out / "choose-2" / "index.html").read_text(encoding="utf-8")
        self.assertIn("<li>Nach links wählen</li><li>Auf Weiter klicken</li>", left)
        self.assertIn("„links“ in den Editor eingeben", left)
        self.assertRegex(right, r"Strg\+A drücken")
        for page, folder in ((left, "choose-1"), (right, "choose-2")):
            for src, _ in images_of(page):
                self.assertTrue(decodes(out / folder / src), src)

    def test_wrong_guide_options_are_refused_before_anything_starts(self):
        work = e2e.scratch("guide_refused")
        afile = work / "a-file"
        afile.write_text("x")
        script = e2e.ROOT / "examples" / "notepad-hello.txt"
        cases = [
            (["--guide-lang", "de", script], "--guide-lang chooses the words of the guide: it needs --guide DIR"),
            (["--guide", work / "g", "--guide-lang", "fr", script], '--guide-lang takes en or de, not "fr"'),
            (["--guide", afile, script], f"--guide {afile} is not a folder"),
            (["--guide", work / "no" / "such", script], f'no folder "{work / "no"}"'),
            ([script, "--guide"], "--guide needs a folder"),
        ]
        for args, message in cases:
            with self.subTest(message):
                rc, out, err = run_play(*args)
                self.assertEqual((rc, out), (2, ""), err)
                self.assertIn(message, err)
                self.assertNotIn("line 1 of", err, "nothing played")


if __name__ == "__main__":
    unittest.main()
