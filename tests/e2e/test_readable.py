"""Every panel's text can be read: korvel.exe under Wine shows each
template, with the 3-D look and with ":R0", and the contrast of each text
against what is behind it is measured from the Xvfb screen's pixels (the
usual minimum for text is 4.5:1).  The fitted text of a text panel keeps
its behaviour: no focus, nothing typed into it."""

import sys
import unittest
from pathlib import Path
from collections import Counter

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))  # the checkout's korvel_tools

from korvel_tools import e2e  # noqa: E402
from korvel_tools.engine_tables import size_letters  # noqa: E402
from korvel_tools.e2e.screen import Shot  # noqa: E402
from korvel_tools.e2e.panels import click, controls, open_panel, wait_keys_reach_panel  # noqa: E402

TEXT = "Readable words, now and then a w"
# (what, the panel command and its content) for every template; the value
# is in the second field: the first has the focus and shows it selected, in
# the system's own highlight colours.
PANELS = [(f"text {size}", f":#{size}\n{TEXT}\n#\n") for size in size_letters("text")] + \
         [(f"menu {size}", f":*{size}\n{TEXT}\n1A|Choice one\n2A|Choice two\n*\n:LA\n") for size in size_letters("menu")] + \
         [(f"form {size}", f":$2Value\n:%{size}\n{TEXT}\n1Label one\n2Label two\n%\n") for size in size_letters("form")]
TEXT_IDS = [303, 101] + list(range(901, 910)) + list(range(501, 510)) + list(range(521, 530))


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = map(channel, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(rect):
    """(contrast, text colour, background colours) of a control's text: the
    background is the most common colour inside, and with it any colour
    close to it that covers a fifth or more (a pattern has two); the text is
    the colour of most contrast against them that makes a few pixels."""
    left, top, right, bottom = rect
    inside = (left + 4, top + 4, right - 4, bottom - 4)
    shot = Shot(*inside)
    counts = Counter(shot.at(x, y) for y in range(inside[1], inside[3]) for x in range(inside[0], inside[2]))
    total = sum(counts.values())
    common = counts.most_common(1)[0][0]
    backgrounds = [c for c, n in counts.items() if c == common or (n * 5 >= total and contrast(c, common) < 2)]
    inks = [c for c, n in counts.items() if c not in backgrounds and n >= 8]
    if not backgrounds or not inks:
        return 0.0, None, backgrounds
    ink = max(inks, key=lambda c: min(contrast(c, b) for b in backgrounds))
    return min(contrast(ink, b) for b in backgrounds), ink, backgrounds


def setUpModule():
    e2e.check_setup()


class Contrast(unittest.TestCase):
    def test_every_template_with_and_without_the_look(self):
        for look in ("", ":R0\n"):
            for what, panel in PANELS:
                with self.subTest(what + (" :R0" if look else " with the look")):
                    player = e2e.Player(e2e.scratch("readable"), look + panel)
                    try:
                        open_panel(30)
                        wait_keys_reach_panel()
                        items = controls()
                        measured = 0
                        for id in TEXT_IDS:
                            item = items.get(id)
                            if not item or not item.visible or not item.text.strip():
                                continue
                            ratio, ink, backgrounds = text_contrast(item.rect)
                            self.assertGreaterEqual(ratio, 4.5, f"control {id}: {ink} on {backgrounds}")
                            measured += 1
                        self.assertGreater(measured, 0, "no text measured")
                        click(items[2].centre)  # Stop
                        self.assertEqual(player.wait(20), 0)
                    finally:
                        player.kill()

    def test_the_fitted_text_takes_no_focus_and_no_typing(self):
        for look in ("", ":R0\n"):
            with self.subTest(look or "with the look"):
                player = e2e.Player(e2e.scratch("readable_focus"), look + f":#S\n{TEXT}\n#\n")
                try:
                    open_panel(30)
                    wait_keys_reach_panel()
                    items = controls()
                    self.assertTrue(items[303].enabled)
                    click(items[303].centre)
                    e2e.xdotool("type", "--delay", "30", "xyz")
                    e2e.poll(lambda: e2e.inspect("panel")[0] == 0, 5, "the panel still open")
                    self.assertEqual(controls()[303].text, TEXT + " ")
                    self.assertNotEqual(e2e.inspect_out("panel").split()[8], "303", "the text box has the focus")
                    e2e.xdotool("key", "Return")  # Continue still has it
                    self.assertEqual(player.wait(20), 0)
                finally:
                    player.kill()


if __name__ == "__main__":
    unittest.main()
