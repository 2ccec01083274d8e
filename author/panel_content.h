// The content of a tutorial panel as the panel start reads it from the
// script: the lines behind the panel command up to the closing line, turned
// into the panel's text and its menu items or form fields.  The checker
// checks it and the dry run describes panels from it.
#pragma once

#include <string>

#include "author/script_text.h"
#include "script/panel_templates.h"

namespace author {

using script::PanelKind;  // script/panel_templates.h

constexpr int kPanelTextCapacity = 4095;
constexpr int kCaptionCapacity = 60;
constexpr int kTargetCapacity = 16;

struct PanelItem {
    bool given = false;   // a content line gave it
    std::string target;   // menu items only
    std::string caption;  // the menu item's caption or the form field's label
    int piece = -1;       // the content line that gave it last
    int replaced = -1;    // an earlier line with the same digit, which it replaced
};

struct PanelContent {
    script::PanelKind kind = script::PanelKind::Text;
    std::string templateName;
    int horizontal = 0, vertical = 0;  // PLACE_NEAR, PLACE_CENTER or PLACE_FAR
    int commandPiece = -1;             // the line of the panel command
    int commandColumn = 0;             // its colon
    std::string text;                  // the panel's text, or the menu's or form's title
    PanelItem items[10];               // 1 to 9
    int ignoredItemLines = 0;          // menu item lines without "|"
    int closingPiece = -1;             // -1 while (or if) the closing line is missing

    // The highest item or field number the template offers (2, 5 or 9 for
    // menus, 1, 5 or 9 for forms); 0 for text panels.
    int Capacity() const;
    // Offered: given, with a caption, within the capacity.
    bool Offered(int n) const;
    int FirstOffered() const;  // 0 when none is
};

inline char ClosingCharacter(script::PanelKind kind) { return script::PanelKindOf(kind).closing; }  // '#', '*' or '%'
inline const char* KindName(script::PanelKind kind) { return script::PanelKindOf(kind).name; }     // "text", "menu" or "form"

// Takes one content line (the piece with its index); true when it is the
// closing line.
bool AddContentLine(PanelContent* panel, const Piece& piece, int index);
// What the panel start does once the closing line has been read.
void FinishContent(PanelContent* panel);

// Text in double quotes with line breaks and control characters escaped.
std::string Quoted(const std::string& text);

}  // namespace author
