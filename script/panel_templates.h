// The panels' kinds and templates in one table: each kind's name, state and closing character, and the template each size letter gives.
//
// A panel command ":#", ":*" or ":%" takes a size letter behind it; the
// rows of PanelTemplates are the letters each kind takes, in the order the
// reference lists them, and the dialog template (resources/) each gives.
// The player asks for its template from here (script/commands.cpp), the
// panels and the authoring tools name the kinds from here, and the checker
// lists the letters from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/player.h"

namespace script {

enum class PanelKind : std::uint8_t { Text, Menu, Form };

struct PanelKindInfo {
    PanelKind kind;
    const char* name;  // "text": in the trace, the dry run and the checker
    unsigned state;    // the player's state once the command has asked for the panel
    char closing;      // the first character of its closing line, as of its command (":#")
    char defaultSize;  // the size letter whose template it gets without one
};

struct PanelTemplate {
    PanelKind kind;
    char size;         // the letter behind the panel command
    const char* name;  // the dialog template
};

// In the order of PanelKind.
inline constexpr PanelKindInfo PanelKinds[] = {
    {PanelKind::Text, "text", STATE_TEXT_PANEL, '#', 'L'},
    {PanelKind::Menu, "menu", STATE_MENU_PANEL, '*', 'L'},
    {PanelKind::Form, "form", STATE_FORM_PANEL, '%', 'S'},
};

inline constexpr PanelTemplate PanelTemplates[] = {
    {PanelKind::Text, 'L', "DLGTEXT_BIG"},
    {PanelKind::Text, 'M', "DLGTEXT_MEDIUM"},
    {PanelKind::Text, 'S', "DLGTEXT_SMALL"},
    {PanelKind::Text, 'W', "DLGTEXT_WIDE"},
    {PanelKind::Text, 'N', "DLGTEXT_NARROW"},
    {PanelKind::Menu, 'L', "DLGMENU_9"},
    {PanelKind::Menu, 'M', "DLGMENU_5"},
    {PanelKind::Menu, 'S', "DLGMENU_2"},
    {PanelKind::Form, 'L', "DLGEDIT_9"},
    {PanelKind::Form, 'M', "DLGEDIT_5"},
    {PanelKind::Form, 'S', "DLGEDIT_1"},
};

constexpr const PanelKindInfo& PanelKindOf(PanelKind kind) { return PanelKinds[static_cast<int>(kind)]; }

// The template that `size` gives a panel of `kind`; nullptr when the kind
// takes no such letter (and '\0' is none).
constexpr const char* PanelTemplateOf(PanelKind kind, char size) {
    for (const PanelTemplate& t : PanelTemplates)
        if (t.kind == kind && t.size == size && size != '\0') return t.name;
    return nullptr;
}

constexpr const char* DefaultPanelTemplate(PanelKind kind) {
    return PanelTemplateOf(kind, PanelKindOf(kind).defaultSize);
}

// The size letters of `kind` in the table's order ("LMSWN"), into `out`.
constexpr void PanelSizeLetters(PanelKind kind, char (&out)[8]) {
    std::size_t n = 0;
    for (const PanelTemplate& t : PanelTemplates)
        if (t.kind == kind && n + 1 < sizeof out) out[n++] = t.size;
    out[n] = '\0';
}

// The panel kind of a panel state of the player; false for other states.
constexpr bool PanelKindOfState(unsigned state, PanelKind* kind) {
    for (const PanelKindInfo& k : PanelKinds)
        if (k.state == state) {
            *kind = k.kind;
            return true;
        }
    return false;
}

}  // namespace script
