"""The engine's tables read from their C++ headers: every row of each table read, C strings and nullptr
as the compiler reads them, and a header without its table refused."""

import tempfile
import unittest
from pathlib import Path

from korvel_tools import engine_tables as tables

ROOT = Path(__file__).resolve().parents[3]


def row_lines(header, name):
    """The lines of the table `name` in `header` that open a row."""
    return [line for line in tables._table(ROOT / header, name).splitlines() if line.strip().startswith("{")]


class TheRepositorysTables(unittest.TestCase):
    def test_every_row_is_read(self):
        """A row written so that the parser misses it fails here, not in a caption."""
        self.assertEqual(len(tables.key_names()), len(row_lines("author/key_names.h", "KeyNames")))
        self.assertEqual(len(tables.panel_templates()), len(row_lines("script/panel_templates.h", "PanelTemplates")))

    def test_every_template_is_a_dialog_of_the_resources(self):
        dialogs = (ROOT / "resources" / "panels.dlg").read_text()
        for template in tables.panel_templates():
            with self.subTest(template.name):
                self.assertIn(template.name, dialogs)
                self.assertIn(template.kind, ("text", "menu", "form"))


class Parsing(unittest.TestCase):
    def fixture(self, keys):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        root = Path(d.name)
        (root / "author").mkdir()
        (root / "author" / "key_names.h").write_text(keys)
        return root

    def test_escapes_and_nullptr(self):
        root = self.fixture('inline constexpr KeyNameRow KeyNames[] = {\n'
                            '    {0xDC, nullptr, "\\\\"},\n'
                            '    {0x1B, "Escape \\"Esc\\"", "Esc"},\n'
                            '};\n')
        self.assertEqual(tables.key_names(root), (tables.KeyName(0xDC, None, "\\"),
                                                  tables.KeyName(0x1B, 'Escape "Esc"', "Esc")))

    def test_a_header_without_the_table_is_refused(self):
        for text in ("// nothing\n", "inline constexpr KeyNameRow KeyNames[] = {\n};\n"):
            with self.subTest(text=text):
                with self.assertRaises(tables.TableError):
                    tables.key_names(self.fixture(text))


if __name__ == "__main__":
    unittest.main()
