"""The guide as one HTML page (index.html) that stands alone: its style
inside it, no script, the pictures beside it by relative name; readable on a
phone (the pictures shrink to the width) and in print (no step split over
two pages)."""

from __future__ import annotations

import html
from typing import Optional, Sequence
from urllib.parse import quote

from .guide import Page, Picture, Step

STYLE = """\
body { font-family: system-ui, -apple-system, "Segoe UI", sans-serif; line-height: 1.45; margin: 0;
       color: #1b1b1b; background: #fff; }
main { max-width: 60rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; }
ol.steps { padding-left: 1.6rem; }
ol.steps > li { margin: 0 0 1.6rem; break-inside: avoid; page-break-inside: avoid; }
.name { font-weight: 600; font-size: 1.1rem; margin: 0 0 .5rem; }
blockquote.panel { margin: 0 0 .5rem; padding: .5rem .9rem; border-left: 4px solid #2a6fb0; background: #f1f6fb; }
blockquote.panel p { margin: .3rem 0; white-space: pre-line; }
ul.answer { margin: .3rem 0 .6rem; }
figure { margin: 0; }
img { max-width: 100%; height: auto; border: 1px solid #bbb; }
ul.plans li { margin: .4rem 0; }
@media print { main { max-width: none; } a { color: inherit; text-decoration: none; } }
"""


def text(value: str) -> str:
    """Text for the page: every character as written (<, &, quotes escaped)."""
    return html.escape(value, quote=True)


def href(name: str) -> str:
    """A relative link to a file beside the page, whatever its name holds."""
    return quote(name, safe="/")


def document(title: str, language: str, body: str) -> str:
    return (f'<!DOCTYPE html>\n<html lang="{text(language)}">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f"<title>{text(title)}</title>\n<style>\n{STYLE}</style>\n</head>\n<body>\n<main>\n"
            f"<h1>{text(title)}</h1>\n{body}</main>\n</body>\n</html>\n")


def step_item(number: int, step: Step, picture: Optional[Picture], page: Page) -> str:
    words = page.words
    parts = ["<li>"]
    if step.kind == "panel":
        parts.append('<blockquote class="panel">')
        parts += [f"<p>{text(p)}</p>" for p in step.paragraphs]
        if step.items:
            parts.append("<ul>" + "".join(f"<li>{text(item)}</li>" for item in step.items) + "</ul>")
        parts.append("</blockquote>")
        if step.answer:
            parts.append('<ul class="answer">' + "".join(f"<li>{text(words.answer(a))}</li>" for a in step.answer)
                         + "</ul>")
    else:
        parts.append(f'<p class="name">{text(words.name(step))}</p>')
    if picture is not None:
        parts.append(f'<figure><img src="{href(picture.name)}" alt="{text(words.alt(number, step))}" '
                     f'width="{picture.width}" height="{picture.height}"></figure>')
    parts.append("</li>\n")
    return "".join(parts)


def guide_page(page: Page) -> str:
    """index.html of one guide."""
    items = "".join(step_item(n, step, picture, page)
                    for n, (step, picture) in enumerate(zip(page.steps, page.pictures), 1))
    body = f'<ol class="steps">\n{items}</ol>\n'
    if page.exit_code:
        body += f"<p>{text(page.words['ended'].format(page.exit_code))}</p>\n"
    return document(page.title, page.words.language, body)


def plans_page(title: str, language: str, plans: Sequence[tuple[str, str]]) -> str:
    """The index of --all-paths' guides: (the plan's name, its folder) each."""
    items = "".join(f'<li><a href="{href(folder)}/index.html">{text(name)}</a></li>\n' for name, folder in plans)
    return document(title, language, f'<ul class="plans">\n{items}</ul>\n')
