// Panel start.  A panel command is followed in the script by the panel's
// content lines up to its closing line ("#" for a text panel, "*" for a
// menu, "%" for a form).  The panel start reads them straight from the
// script into panel.text and panel.items, then runs the panel's dialog modally
// and gives the keyboard focus back to the demonstrated application.
#include <cstring>

#include "panels/panels.h"
#include "script/panel_templates.h"
#include "script/script.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace panels {

namespace {

// Appends up to `length` characters, as far as panel.text has room; the
// excess is dropped.
void AppendPanelText(core::Player& player, const char* text, std::size_t length) {
    const std::size_t room = PANEL_TEXT_SIZE - 1 - static_cast<std::size_t>(player.panel.text.length);
    // A UTF-8 character that does not fit whole is left out.
    if (length > room) length = room - static_cast<std::size_t>(script::CarriedTail(player.reader, text, room));
    std::memcpy(player.panel.text.text + player.panel.text.length, text, length);
    player.panel.text.length += static_cast<int>(length);
    player.panel.text.text[player.panel.text.length] = '\0';
}

// A text line joins the text before it with a single space in place of its
// line feed.  (The reader has already taken the line feed off; a piece of a
// line longer than 255 characters keeps all its characters as well.)
void AppendTextLine(core::Player& player, const char* line) {
    AppendPanelText(player, line, std::strlen(line));
    AppendPanelText(player, " ", 1);
}

// Copies at most size-1 characters of text[0..length) and a NUL.
void CopyCut(core::Player& player, char* to, int size, const char* from, std::size_t length) {
    if (length > static_cast<std::size_t>(size - 1)) {
        length = static_cast<std::size_t>(size - 1);
        length -= static_cast<std::size_t>(script::CarriedTail(player.reader, from, length));
    }
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// One content line of a text panel; true for its closing line.
bool TakeTextLine(core::Player& player, char* line) {
    if (line[0] == '.' && (line[1] == 'S' || line[1] == 'N')) {
        // A paragraph ('S') or a new line ('N'); text may follow the mark.
        AppendPanelText(player, line[1] == 'S' ? "\r\n\r\n" : "\r\n", line[1] == 'S' ? 4 : 2);
        line += 2;
    }
    if (line[0] == '#') return true;
    AppendTextLine(player, line);
    return false;
}

// "nTARGET|CAPTION" makes item n; a line without "|" is dropped.
bool TakeMenuLine(core::Player& player, const char* line) {
    if (line[0] >= '1' && line[0] <= '9') {
        const char* bar = std::strchr(line + 1, '|');
        if (!bar) return false;
        panels::MenuItem& item = player.panel.items[line[0] - '0'];
        CopyCut(player, item.target, TARGET_SIZE, line + 1, static_cast<std::size_t>(bar - (line + 1)));
        CopyCut(player, item.caption, CAPTION_SIZE, bar + 1, std::strlen(bar + 1));
        return false;
    }
    if (line[0] == '*') return true;
    AppendTextLine(player, line);
    return false;
}

// "nLABEL" makes form field n; a field without a label is labelled " ", so
// that it is still shown.
bool TakeFormLine(core::Player& player, const char* line) {
    if (line[0] >= '1' && line[0] <= '9') {
        panels::MenuItem& field = player.panel.items[line[0] - '0'];
        const char* label = line[1] ? line + 1 : " ";
        CopyCut(player, field.caption, CAPTION_SIZE, label, std::strlen(label));
        return false;
    }
    if (line[0] == '%') return true;
    AppendTextLine(player, line);
    return false;
}

// Reads the content up to the closing line; false when the script ended
// first, in which case the run finishes without the panel.
bool ReadPanelContent(core::Player& player, script::PanelKind kind) {
    // Nothing that remained of the panel command's line is used afterwards.
    player.reader.line.text[0] = '\0';
    player.reader.line.readPos = 0;
    player.reader.line.remaining = 0;
    player.panel.text.text[0] = '\0';
    player.panel.text.length = 0;
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        if (kind == script::PanelKind::Menu || kind == script::PanelKind::Form) player.panel.items[n].caption[0] = '\0';
        if (kind == script::PanelKind::Menu) player.panel.items[n].target[0] = '\0';
    }
    for (;;) {
        if (!script::ReadScriptLine(player.reader)) {
            script::CloseScript(player.reader);  // the finish must not close it again
            player.shell.state = STATE_FINISH;
            player.reader.line.text[0] = '\0';
            player.reader.line.remaining = 0;
            return false;
        }
        bool closing = false;
        switch (kind) {
            case script::PanelKind::Text: closing = TakeTextLine(player, player.reader.line.text); break;
            case script::PanelKind::Menu: closing = TakeMenuLine(player, player.reader.line.text); break;
            case script::PanelKind::Form: closing = TakeFormLine(player, player.reader.line.text); break;
        }
        if (closing) break;
    }
    if (player.panel.text.length > 0 && player.panel.text.text[player.panel.text.length - 1] == '\n')
        player.panel.text.text[--player.panel.text.length] = '\0';
    return true;
}

int CountWords(const char* text) {
    int words = 0;
    bool inWord = false;
    for (const char* c = text; *c; ++c) {
        const bool blank = *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n';
        if (!blank && !inWord) ++words;
        inWord = !blank;
    }
    return words;
}

// "panel KIND LINE WORDS DELAY" in the trace, before the panel shows: the
// line of its command, the words a viewer reads (text and captions), the
// script's automatic continue in ms (0: the panel waits for the viewer).
void TracePanelStart(core::Player& player, script::PanelKind kind, int line) {
    int words = CountWords(player.panel.text.text);
    if (kind != script::PanelKind::Text)
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) words += CountWords(player.panel.items[n].caption);
    core::TracePanelEvent(player.shell, script::PanelKindOf(kind).name, line, words, static_cast<unsigned>(player.settings.continueDelay));
}

void RunPanel(core::Player& player, std::uint16_t panelState, SysDlgProc proc) {
    const Hwnd focus = SysGetFocus();
    const std::intptr_t result = SysDialogBox(player.panel.request.templateName, player.shell.window, proc);
    // Back to the control of the demonstrated application that had the
    // focus, so that the script types on into it.
    SysSetFocus(focus);
    if (result == -1) {
        // Left in its panel state, the next step would read the following
        // script lines as another panel's content and drop them unseen.
        core::SetError(player, "Can't show the panel %s", player.panel.request.templateName);
    } else if (player.shell.state == panelState) {
        core::SetError(player, "The panel %s closed without Continue or Stop", player.panel.request.templateName);
    }
}

}  // namespace

void RunTextPanel(core::Player& player) {
    const int line = player.reader.lineNumber;
    if (!ReadPanelContent(player, script::PanelKind::Text)) return;
    TracePanelStart(player, script::PanelKind::Text, line);
    RunPanel(player, STATE_TEXT_PANEL, TextPanelProc);
    player.reader.line.remaining = 0;
    player.reader.line.readPos = 0;
}

void RunMenuPanel(core::Player& player) {
    const int line = player.reader.lineNumber;
    if (!ReadPanelContent(player, script::PanelKind::Menu)) return;
    TracePanelStart(player, script::PanelKind::Menu, line);
    RunPanel(player, STATE_MENU_PANEL, MenuPanelProc);
}

void RunFormPanel(core::Player& player) {
    const int line = player.reader.lineNumber;
    if (!ReadPanelContent(player, script::PanelKind::Form)) return;
    TracePanelStart(player, script::PanelKind::Form, line);
    RunPanel(player, STATE_FORM_PANEL, FormPanelProc);
}

}  // namespace panels
