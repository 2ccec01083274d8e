"""The guide in Markdown (guide.md), for wherever Markdown is shown (a
wiki, a README): a numbered list of the steps, each with its picture."""

from __future__ import annotations

import re
from typing import Optional, Sequence
from urllib.parse import quote

from .guide import Page, Picture, Step

SPECIAL = re.compile(r"([\\`*_\[\]<>~&])")  # markup anywhere in a line (a link's "(" follows its "]")
LINE_START = re.compile(r"^(\s*)([-+=>#|]|[0-9]+[.)])")  # markup at the start of a line


def text(value: str) -> str:
    """Text shown as written: the characters Markdown would read as markup
    (or as an HTML tag or entity) escaped; line breaks kept as such."""
    lines = []
    for line in value.split("\n"):
        line = SPECIAL.sub(r"\\\1", line)
        line = LINE_START.sub(lambda m: m.group(1) + "\\" + m.group(2) if len(m.group(2)) == 1
                              else m.group(1) + m.group(2)[:-1] + "\\" + m.group(2)[-1], line)
        lines.append(line)
    return "  \n".join(lines)  # a hard line break


def link(name: str) -> str:
    return quote(name, safe="/")


def step_item(number: int, step: Step, picture: Optional[Picture], page: Page) -> str:
    words = page.words
    out = []
    INDENT = " " * len(f"{number}. ")  # the content of a numbered item starts under its text
    if step.kind == "panel":
        head, *rest = step.paragraphs or [""]
        out.append(f"{number}. > {indented(text(head), INDENT + '> ')}")
        for paragraph in rest:
            out.append(f"{INDENT}>\n{INDENT}> {indented(text(paragraph), INDENT + '> ')}")
        for item in step.items:
            out.append(f"{INDENT}> - {text(item)}")
        for act in step.answer:
            out.append(("\n" if act is step.answer[0] else "") + f"{INDENT}- {text(words.answer(act))}")
    else:
        out.append(f"{number}. {text(words.name(step))}")
    if picture is not None:
        out.append(f"\n{INDENT}![{text(words.alt(number, step))}]({link(picture.name)})")
    return "\n".join(out) + "\n"


def indented(value: str, prefix: str) -> str:
    return value.replace("\n", "\n" + prefix)


def guide_text(page: Page) -> str:
    """guide.md of one guide."""
    items = "\n".join(step_item(n, step, picture, page)
                      for n, (step, picture) in enumerate(zip(page.steps, page.pictures), 1))
    tail = f"\n{text(page.words['ended'].format(page.exit_code))}\n" if page.exit_code else ""
    return f"# {text(page.title)}\n\n{items}{tail}"


def plans_text(title: str, plans: Sequence[tuple[str, str]]) -> str:
    items = "".join(f"- [{text(name)}]({link(folder)}/guide.md)\n" for name, folder in plans)
    return f"# {text(title)}\n\n{items}"
