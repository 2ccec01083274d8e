// Panel start.  A panel command is followed in the script by the panel's
// content lines up to its closing line ("#" for a text panel, "*" for a
// menu, "%" for a form).  The panel start reads them straight from the
// script into PanelText and MenuItems, then runs the panel's dialog modally
// and gives the keyboard focus back to the demonstrated application.
#include <cstring>

#include "panels/panels.h"
#include "script/script.h"
#include "core/core.h"

namespace {

enum class PanelKind { Text, Menu, Form };

// Appends up to `length` characters, as far as PanelText has room; the
// excess is dropped.
void AppendPanelText(const char* text, std::size_t length) {
    const std::size_t room = PANEL_TEXT_SIZE - 1 - static_cast<std::size_t>(PanelText.length);
    // A UTF-8 character that does not fit whole is left out.
    if (length > room) length = room - static_cast<std::size_t>(CarriedTail(text, room));
    std::memcpy(PanelText.text + PanelText.length, text, length);
    PanelText.length += static_cast<int>(length);
    PanelText.text[PanelText.length] = '\0';
}

// A text line joins the text before it with a single space in place of its
// line feed.  (The reader has already taken the line feed off; a piece of a
// line longer than 255 characters keeps all its characters as well.)
void AppendTextLine(const char* line) {
    AppendPanelText(line, std::strlen(line));
    AppendPanelText(" ", 1);
}

// Copies at most size-1 characters of text[0..length) and a NUL.
void CopyCut(char* to, int size, const char* from, std::size_t length) {
    if (length > static_cast<std::size_t>(size - 1)) {
        length = static_cast<std::size_t>(size - 1);
        length -= static_cast<std::size_t>(CarriedTail(from, length));
    }
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// One content line of a text panel; true for its closing line.
bool TakeTextLine(char* line) {
    if (line[0] == '.' && (line[1] == 'S' || line[1] == 'N')) {
        // A paragraph ('S') or a new line ('N'); text may follow the mark.
        AppendPanelText(line[1] == 'S' ? "\r\n\r\n" : "\r\n", line[1] == 'S' ? 4 : 2);
        line += 2;
    }
    if (line[0] == '#') return true;
    AppendTextLine(line);
    return false;
}

// "nTARGET|CAPTION" makes item n; a line without "|" is dropped.
bool TakeMenuLine(const char* line) {
    if (line[0] >= '1' && line[0] <= '9') {
        const char* bar = std::strchr(line + 1, '|');
        if (!bar) return false;
        MenuItemRecord& item = MenuItems[line[0] - '0'];
        CopyCut(item.target, TARGET_SIZE, line + 1, static_cast<std::size_t>(bar - (line + 1)));
        CopyCut(item.caption, CAPTION_SIZE, bar + 1, std::strlen(bar + 1));
        return false;
    }
    if (line[0] == '*') return true;
    AppendTextLine(line);
    return false;
}

// "nLABEL" makes form field n; a field without a label is labelled " ", so
// that it is still shown.
bool TakeFormLine(const char* line) {
    if (line[0] >= '1' && line[0] <= '9') {
        MenuItemRecord& field = MenuItems[line[0] - '0'];
        const char* label = line[1] ? line + 1 : " ";
        CopyCut(field.caption, CAPTION_SIZE, label, std::strlen(label));
        return false;
    }
    if (line[0] == '%') return true;
    AppendTextLine(line);
    return false;
}

// Reads the content up to the closing line; false when the script ended
// first, in which case the run finishes without the panel.
bool ReadPanelContent(PanelKind kind) {
    // Nothing that remained of the panel command's line is used afterwards.
    ScriptLine.text[0] = '\0';
    ScriptLine.readPos = 0;
    ScriptLine.remaining = 0;
    PanelText.text[0] = '\0';
    PanelText.length = 0;
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        if (kind == PanelKind::Menu || kind == PanelKind::Form) MenuItems[n].caption[0] = '\0';
        if (kind == PanelKind::Menu) MenuItems[n].target[0] = '\0';
    }
    for (;;) {
        if (!ReadScriptLine()) {
            CloseScript();  // the finish must not close it again
            PlayerState = STATE_FINISH;
            ScriptLine.text[0] = '\0';
            ScriptLine.remaining = 0;
            return false;
        }
        bool closing = false;
        switch (kind) {
            case PanelKind::Text: closing = TakeTextLine(ScriptLine.text); break;
            case PanelKind::Menu: closing = TakeMenuLine(ScriptLine.text); break;
            case PanelKind::Form: closing = TakeFormLine(ScriptLine.text); break;
        }
        if (closing) break;
    }
    if (PanelText.length > 0 && PanelText.text[PanelText.length - 1] == '\n')
        PanelText.text[--PanelText.length] = '\0';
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
void TracePanelStart(PanelKind kind, int line) {
    int words = CountWords(PanelText.text);
    if (kind != PanelKind::Text)
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) words += CountWords(MenuItems[n].caption);
    static const char* const Kinds[] = {"text", "menu", "form"};
    TraceEvent("panel %s %d %d %u", Kinds[static_cast<int>(kind)], line, words,
               static_cast<unsigned>(PanelSettings.continueDelay));
}

void RunPanel(std::uint16_t panelState, SysDlgProc proc) {
    const Hwnd focus = SysGetFocus();
    const std::intptr_t result = SysDialogBox(PanelRequest.templateName, PlayerWindow, proc);
    // Back to the control of the demonstrated application that had the
    // focus, so that the script types on into it.
    SysSetFocus(focus);
    if (result == -1) {
        // Left in its panel state, the next step would read the following
        // script lines as another panel's content and drop them unseen.
        SetError("Can't show the panel %s", PanelRequest.templateName);
    } else if (PlayerState == panelState) {
        SetError("The panel %s closed without Continue or Stop", PanelRequest.templateName);
    }
}

}  // namespace

void RunTextPanel() {
    const int line = ScriptLineNumber;
    if (!ReadPanelContent(PanelKind::Text)) return;
    TracePanelStart(PanelKind::Text, line);
    RunPanel(STATE_TEXT_PANEL, TextPanelProc);
    ScriptLine.remaining = 0;
    ScriptLine.readPos = 0;
}

void RunMenuPanel() {
    const int line = ScriptLineNumber;
    if (!ReadPanelContent(PanelKind::Menu)) return;
    TracePanelStart(PanelKind::Menu, line);
    RunPanel(STATE_MENU_PANEL, MenuPanelProc);
}

void RunFormPanel() {
    const int line = ScriptLineNumber;
    if (!ReadPanelContent(PanelKind::Form)) return;
    TracePanelStart(PanelKind::Form, line);
    RunPanel(STATE_FORM_PANEL, FormPanelProc);
}
