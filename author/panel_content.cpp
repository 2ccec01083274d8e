// Reading a panel's content lines: text lines run together with single
// spaces, ".S" and ".N" start a paragraph or a new line, a digit starts a
// menu item or a form field, and a line beginning with the panel's own
// character closes it.
#include "author/panel_content.h"

#include <cstdio>
#include <cstring>

#include "panels/panel_shared.h"
#include "core/player.h"

using script::PanelKind;

namespace author {

namespace {

// Every content line joins the text as the line and a blank in place of
// its line feed (a piece of a longer line, too).
void AppendTextLine(PanelContent* panel, const Piece&, const std::string& line) {
    panel->text += line;
    panel->text += ' ';
}

}  // namespace

int PanelContent::Capacity() const {
    if (kind == PanelKind::Text) return 0;
    // The panels' own test of whether the template holds entry n, asked
    // with a caption for every entry; the engine's globals are put back.
    const panels::Request savedRequest = core::ThePlayer.panel.request;
    panels::MenuItem savedItems[MENU_ITEM_COUNT + 1];
    std::memcpy(savedItems, core::ThePlayer.panel.items, sizeof savedItems);
    std::snprintf(core::ThePlayer.panel.request.templateName, sizeof core::ThePlayer.panel.request.templateName, "%s", templateName.c_str());
    int capacity = 0;
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        std::snprintf(core::ThePlayer.panel.items[n].caption, CAPTION_SIZE, "%s", "x");
        if (panels::EntryOffered(core::ThePlayer, kind == PanelKind::Menu ? "DLGMENU_" : "DLGEDIT_", n)) capacity = n;
    }
    std::memcpy(core::ThePlayer.panel.items, savedItems, sizeof savedItems);
    core::ThePlayer.panel.request = savedRequest;
    return capacity;
}

bool PanelContent::Offered(int n) const {
    return n >= 1 && n <= 9 && items[n].given && !items[n].caption.empty() && n <= Capacity();
}

int PanelContent::FirstOffered() const {
    for (int n = 1; n <= 9; ++n)
        if (Offered(n)) return n;
    return 0;
}

bool AddContentLine(PanelContent* panel, const Piece& piece, int index) {
    const std::string line(piece.text);
    const char first = line.empty() ? '\0' : line[0];
    switch (panel->kind) {
        case PanelKind::Text: {
            std::string rest = line;
            if (first == '.' && line.size() >= 2 && line[1] == 'S') {
                panel->text += "\r\n\r\n";
                rest = line.substr(2);
            } else if (first == '.' && line.size() >= 2 && line[1] == 'N') {
                panel->text += "\r\n";
                rest = line.substr(2);
            }
            if (!rest.empty() && rest[0] == '#') {
                panel->closingPiece = index;
                return true;
            }
            AppendTextLine(panel, piece, rest);
            return false;
        }
        case PanelKind::Menu:
        case PanelKind::Form: {
            if (first >= '1' && first <= '9') {
                PanelItem& item = panel->items[first - '0'];
                const std::string rest = line.substr(1);
                PanelItem given;
                given.given = true;
                given.piece = index;
                if (panel->kind == PanelKind::Menu) {
                    const std::size_t bar = rest.find('|');
                    if (bar == std::string::npos) {
                        ++panel->ignoredItemLines;
                        return false;
                    }
                    given.target = rest.substr(0, bar);
                    given.caption = rest.substr(bar + 1);
                } else {
                    given.caption = rest.empty() ? " " : rest;  // the field is still shown
                }
                given.replaced = item.given ? item.piece : -1;
                item = given;
                return false;
            }
            if (first == ClosingCharacter(panel->kind)) {
                panel->closingPiece = index;
                return true;
            }
            AppendTextLine(panel, piece, line);
            return false;
        }
    }
    return false;
}

void FinishContent(PanelContent* panel) {
    if (!panel->text.empty() && panel->text.back() == '\n') panel->text.pop_back();
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '\r': break;
            case '\n': out += "\\n"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace author
