// kvsnap.exe [--focus HWND] HWND...: what the given windows show, for
// tools/play's --snapshot.
//
// For each top-level window that still exists, in the order given (a
// repeated one once), followed by the visible windows it owns (its dialogs,
// its message boxes): "window TITLE", then its visible controls in the order
// of the window's children, each kind numbered on its own:
//
//   edit N / richedit N   its text, a line per line: "  | LINE"
//   list N                a list box's items: "  - ITEM", a selected one "  * ITEM"
//   combo N               "  = TEXT" (what the box shows), then its items as a list's
//   tree N                a tree view's items, two blanks deeper for each level,
//                         the children of expanded items only
//   listview N            a list view's items; in the report view its columns
//                         joined by " | "
//   check N [x] TEXT      a check box: [x] checked, [ ] not, [-] neither
//   radio N (*) TEXT      a radio button: (*) checked, ( ) not
//   focus KIND N          the control that has the keyboard focus of the
//                         window's thread, when it is in this window ("focus
//                         window": the window itself; "focus CLASS TEXT": a
//                         control of a kind not listed above)
//
// --focus names the focus as it was (the player traces it at an error,
// before its message box takes it); without it each window's thread is asked.
//
// Items an owner-drawn list keeps no text for are written "  - ?"; a
// program that does not answer within 2 s gives "?" and is asked nothing
// more.  UTF-8 on stdout, lines ended by "\n": a stable form that diffs well.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control_reader.h"

namespace {

using reader::ClassOf;
using reader::kMaxTextChars;
using reader::Program;
using reader::Utf8;

constexpr int kMaxItems = 2000;  // per control: a snapshot stays readable

// One item on one line: line breaks and other control characters as blanks.
std::string OneLine(const std::wstring& text) {
    std::wstring line = text;
    for (wchar_t& c : line)
        if (c < L' ') c = L' ';
    return Utf8(line);
}

// A button's label as it shows: "&&" is "&", a lone "&" marks the mnemonic.
std::wstring Shown(const std::wstring& label) {
    std::wstring out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == L'&' && i + 1 < label.size()) ++i;
        out += label[i];
    }
    return out;
}

bool IsClass(HWND window, const wchar_t* name) { return lstrcmpiW(ClassOf(window).c_str(), name) == 0; }

// A line per line of the text; CR LF, CR and LF each end one, a last
// empty line is not written.
void AddLines(std::string* out, const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i < text.size() || !line.empty()) *out += "  | " + line + "\n";
        line.clear();
    }
}

void AddItem(std::string* out, int depth, bool selected, const std::string& text) {
    *out += std::string(2 + 2 * static_cast<std::size_t>(depth), ' ') + (selected ? "* " : "- ") + text + "\n";
}

void AddCut(std::string* out, int count) {
    *out += "  (" + std::to_string(count - kMaxItems) + " more)\n";
}

// A list box's or a combo box's items (GETCOUNT, GETTEXTLEN, GETTEXT, the
// selection), through the messages the system marshals.
struct ListMessages {
    UINT count, textLength, text, selected;
    bool hasStrings;
};

void AddListItems(Program& program, HWND control, const ListMessages& m, LRESULT current, std::string* out) {
    const LRESULT count = program.Ask(control, m.count);
    for (LRESULT i = 0; i < count && i < kMaxItems; ++i) {
        const bool selected = m.selected ? program.Ask(control, m.selected, i) > 0 : i == current;
        if (!m.hasStrings) {
            AddItem(out, 0, selected, "?");
            continue;
        }
        const LRESULT length = program.Ask(control, m.textLength, i);
        if (length < 0) break;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        LRESULT got = 0;
        if (!program.Send(control, m.text, i, reinterpret_cast<LPARAM>(text.data()), &got)) break;
        text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
        AddItem(out, 0, selected, OneLine(text));
    }
    if (count > kMaxItems) AddCut(out, static_cast<int>(count));
}

void AddListBox(Program& program, HWND control, std::string* out) {
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool strings = (style & LBS_HASSTRINGS) || !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
    AddListItems(program, control, {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETSEL, strings}, -1, out);
}

void AddComboBox(Program& program, HWND control, std::string* out) {
    *out += "  = " + OneLine(program.TextOf(control)) + "\n";
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool strings = (style & CBS_HASSTRINGS) || !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    AddListItems(program, control, {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, 0, strings},
                 program.Ask(control, CB_GETCURSEL), out);
}

// An extended combo box keeps its items' texts itself: CBEM_GETITEM in the
// program's memory.
void AddComboBoxEx(Program& program, HWND control, std::string* out) {
    *out += "  = " + OneLine(program.TextOf(control)) + "\n";
    char* remote = program.Remote(control);
    const LRESULT count = program.Ask(control, CB_GETCOUNT);
    const LRESULT current = program.Ask(control, CB_GETCURSEL);
    for (LRESULT i = 0; i < count && i < kMaxItems; ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT;
        item.iItem = i;
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof item);
        item.cchTextMax = kMaxTextChars;
        LRESULT ok = 0;
        if (!remote || !program.Write(remote, &item, sizeof item) ||
            !program.Send(control, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote), &ok) || !ok) {
            AddItem(out, 0, i == current, "?");
            continue;
        }
        AddItem(out, 0, i == current, OneLine(program.ReadText(remote + sizeof item)));
    }
    if (count > kMaxItems) AddCut(out, static_cast<int>(count));
}

void AddTreeItems(Program& program, HWND control, HTREEITEM first, int depth, int* written, std::string* out) {
    for (HTREEITEM item = first; item && !program.hung;
         item = reader::NextTreeItem(program, control, item, TVGN_NEXT)) {
        if (++*written > kMaxItems) {
            *out += "  (more)\n";
            return;
        }
        reader::TreeItem read;
        if (!reader::ReadTreeItem(program, control, item, &read)) {
            AddItem(out, depth, false, "?");
            continue;
        }
        AddItem(out, depth, read.state & TVIS_SELECTED, OneLine(read.text));
        if (read.state & TVIS_EXPANDED) {
            const HTREEITEM child = reader::NextTreeItem(program, control, item, TVGN_CHILD);
            if (child) AddTreeItems(program, control, child, depth + 1, written, out);
        }
    }
}

void AddTreeView(Program& program, HWND control, std::string* out) {
    if (!program.Remote(control)) {
        *out += "  ?\n";
        return;
    }
    const HTREEITEM root = reader::NextTreeItem(program, control, nullptr, TVGN_ROOT);
    int written = 0;
    if (root) AddTreeItems(program, control, root, 0, &written, out);
}

void AddListView(Program& program, HWND control, std::string* out) {
    if (!program.Remote(control)) {
        *out += "  ?\n";
        return;
    }
    int columns = 1;
    if ((GetWindowLongW(control, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT) {
        const HWND header = reinterpret_cast<HWND>(program.Ask(control, LVM_GETHEADER));
        const LRESULT n = header ? program.Ask(header, HDM_GETITEMCOUNT) : 1;
        columns = n > 1 ? static_cast<int>(n) : 1;
    }
    const LRESULT count = program.Ask(control, LVM_GETITEMCOUNT);
    for (LRESULT i = 0; i < count && i < kMaxItems && !program.hung; ++i) {
        std::string row;
        for (int column = 0; column < columns; ++column) {
            std::wstring cell;
            const std::string text = reader::ReadListViewText(program, control, i, column, &cell) ? OneLine(cell) : "?";
            row += (column ? " | " : "") + text;
        }
        AddItem(out, 0, program.Ask(control, LVM_GETITEMSTATE, i, LVIS_SELECTED) > 0, row);
    }
    if (count > kMaxItems) AddCut(out, static_cast<int>(count));
}

// What a control is, as the snapshot names it; empty for one it does not show.
std::string KindOf(HWND control) {
    const std::wstring name = ClassOf(control);
    const HWND parent = GetParent(control);
    const auto is = [&](const wchar_t* other) { return lstrcmpiW(name.c_str(), other) == 0; };
    // A combo box's own edit and list are shown as the combo box.
    if (is(L"Edit") || is(L"ComboBox"))
        if (parent && (IsClass(parent, L"ComboBox") || IsClass(parent, L"ComboBoxEx32"))) return {};
    if (is(L"Edit")) return "edit";
    if (name.size() >= 8 && CompareStringOrdinal(name.c_str(), 8, L"RichEdit", 8, TRUE) == CSTR_EQUAL)
        return "richedit";
    if (is(L"ListBox")) return "list";
    if (is(L"ComboBox") || is(L"ComboBoxEx32")) return "combo";
    if (is(WC_TREEVIEWW)) return "tree";
    if (is(WC_LISTVIEWW)) return "listview";
    if (is(L"Button")) {
        switch (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE: return "check";
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: return "radio";
            default: break;
        }
    }
    return {};
}

// Shown on the screen if its top-level window were: WS_VISIBLE up to it.
bool ShownInWindow(HWND control, HWND top) {
    for (HWND w = control; w && w != top; w = GetParent(w))
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) return false;
    return true;
}

struct Children {
    HWND top;
    std::vector<HWND> list;
};

BOOL CALLBACK TakeChild(HWND child, LPARAM children) {
    auto* c = reinterpret_cast<Children*>(children);
    if (ShownInWindow(child, c->top)) c->list.push_back(child);
    return TRUE;
}

// The focus the player traced, if any.
HWND g_givenFocus;

void AddWindow(HWND window, std::string* out) {
    Program program;
    *out += "window " + Utf8(program.TextOf(window)) + "\n";
    Children children{window, {}};
    EnumChildWindows(window, TakeChild, reinterpret_cast<LPARAM>(&children));

    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    HWND focus = g_givenFocus                                                                ? g_givenFocus
                 : GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) ? thread.hwndFocus
                                                                                        : nullptr;
    if (focus && focus != window && !IsChild(window, focus)) focus = nullptr;
    std::string focusName = focus == window ? "window" : "";

    std::map<std::string, int> numbers;
    for (const HWND control : children.list) {
        const std::string kind = KindOf(control);
        if (kind.empty()) continue;
        const std::string name = kind + " " + std::to_string(++numbers[kind]);
        if (focus && (focus == control || (IsChild(control, focus) && KindOf(focus).empty()))) focusName = name;
        if (kind == "check" || kind == "radio") {
            const LRESULT state = program.Ask(control, BM_GETCHECK);
            const char* mark = kind == "check" ? (state == BST_CHECKED         ? "[x]"
                                                  : state == BST_INDETERMINATE ? "[-]"
                                                                               : "[ ]")
                                               : (state == BST_CHECKED ? "(*)" : "( )");
            *out += name + " " + mark + " " + OneLine(Shown(program.TextOf(control))) + "\n";
            continue;
        }
        *out += name + "\n";
        if (kind == "edit" || kind == "richedit") AddLines(out, Utf8(program.TextOf(control)));
        else if (kind == "list") AddListBox(program, control, out);
        else if (kind == "combo" && IsClass(control, L"ComboBoxEx32")) AddComboBoxEx(program, control, out);
        else if (kind == "combo") AddComboBox(program, control, out);
        else if (kind == "tree") AddTreeView(program, control, out);
        else if (kind == "listview") AddListView(program, control, out);
    }
    if (focus && focusName.empty())
        focusName = Utf8(ClassOf(focus)) + " " + OneLine(Shown(program.TextOf(focus)));
    if (!focusName.empty()) *out += "focus " + focusName + "\n";
}

struct Owned {
    HWND owner;
    std::vector<HWND> list;
};

BOOL CALLBACK TakeOwned(HWND window, LPARAM owned) {
    auto* o = reinterpret_cast<Owned*>(owned);
    if (GetWindow(window, GW_OWNER) == o->owner && IsWindowVisible(window)) o->list.push_back(window);
    return TRUE;
}

// The window, then the visible windows it owns, theirs after each.
void AddWithOwned(HWND window, std::set<HWND>* seen, std::string* out) {
    if (!seen->insert(window).second) return;
    AddWindow(window, out);
    Owned owned{window, {}};
    EnumWindows(TakeOwned, reinterpret_cast<LPARAM>(&owned));
    for (const HWND w : owned.list) AddWithOwned(w, seen, out);
}

HWND AsWindow(const char* number) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(number, nullptr, 10)));
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::set<HWND> seen;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--focus") {
        const HWND focus = AsWindow(argv[2]);
        if (focus && IsWindow(focus)) g_givenFocus = focus;
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        const HWND window = AsWindow(argv[i]);
        if (window && IsWindow(window)) AddWithOwned(window, &seen, &out);
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}
