// kvinspect's "fidstate": one program's visible state as lines of text, the same
// after the same input whoever gave it, for the fidelity table's comparisons.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control_reader.h"
#include "kvinspect_state.h"

namespace {

using reader::Program;

std::string narrow(const std::wstring& text) { return reader::Utf8(text); }

// Line breaks and other control characters written visibly, so that a
// value stays on its line.
std::string quoted(const std::wstring& text)
{
    // Conversion to UTF-8 comes first and the loop then works byte by byte. No byte of a
    // multi-byte UTF-8 character equals a carriage return, line feed or tab, so a replacement
    // cannot split a character.
    std::string result;
    for (char c : narrow(text)) {
        if (c == '\r')
            result += "\\r";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else
            result += c;
    }
    return result;
}

// ITEM's text ("?" when unread) and its state.
std::wstring treeItemText(Program& program, HWND tree, HTREEITEM item, UINT* state)
{
    reader::TreeItem read;
    if (!reader::ReadTreeItem(program, tree, item, &read))
        return L"?";
    if (state)
        *state = read.state;
    return read.text;
}

// The selected item's path and every expanded item, in the order shown.
std::string treeState(HWND tree)
{
    Program program;
    if (!program.Remote(tree))
        return "tree ?";
    auto next = [&](HTREEITEM item, WPARAM how) { return reader::NextTreeItem(program, tree, item, how); };
    // The control only gives a parent from its child, so the texts are gathered leaf first and
    // joined in reverse: parts {C, B, A} become the path A\B\C. With nothing selected the path
    // stays empty.
    std::vector<std::wstring> parts;  // from the selected item up to its root
    for (HTREEITEM item = next(nullptr, TVGN_CARET); item; item = next(item, TVGN_PARENT))
        parts.push_back(treeItemText(program, tree, item, nullptr));
    std::wstring path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty())
            path += L'\\';
        path += *part;
    }
    std::wstring expanded;
    int shown = 0;
    // TVGN_NEXTVISIBLE goes through the items whose parents are expanded, including those scrolled
    // out of view. An expanded Root with two collapsed children gives shown=3 and expanded=
    // [Root]. The limit of 2000 bounds the number of cross-process reads; items past it are
    // neither counted nor listed.
    for (HTREEITEM item = next(nullptr, TVGN_ROOT); item && shown < 2000; item = next(item, TVGN_NEXTVISIBLE), ++shown) {
        UINT state = 0;
        std::wstring text = treeItemText(program, tree, item, &state);
        if (state & TVIS_EXPANDED)
            expanded += L" [" + text + L"]";
    }
    return "tree sel=" + quoted(path) + " shown=" + std::to_string(shown) + " expanded=" + quoted(expanded);
}

std::string listViewState(HWND list)
{
    const auto count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    std::string result = "listview items=" + std::to_string(count) + " sel=";
    Program program;
    // LVM_GETNEXTITEM searches after the index it is given, so starting at -1 includes row 0, and
    // -1 coming back ends the loop. Rows 1 and 3 selected, with texts a and b, print as
    // `1:a,3:b,`; a row whose text can't be read keeps only its index.
    for (LRESULT i = -1; (i = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)) != -1;) {
        result += std::to_string(i);
        std::wstring text;
        if (reader::ReadListViewText(program, list, i, 0, &text)) {
            result += ':';
            result += quoted(text);
        }
        result += ",";
    }
    result += " focus=" + std::to_string(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    return result;
}

// The buttons of a toolbar that are checked or pressed, by command id.
std::string toolbarState(HWND bar)
{
    std::string result = "toolbar checked=";
    Program program;
    // TB_GETBUTTON makes the toolbar's own process fill in the structure, so the pointer sent must
    // be valid over there. The button is written to this remote buffer and then copied back with
    // Read. If there is no buffer the loop doesn't run and the list stays empty.
    char* remote = program.Remote(bar);
    const auto count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
    for (LRESULT i = 0; remote && i < count; ++i) {
        TBBUTTON button = {};
        if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)) ||
            !program.Read(remote, &button, sizeof button))
            continue;
        if (button.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED))
            result += std::to_string(button.idCommand) + ",";
    }
    return result;
}

// The pixels of a window's client area as the screen shows them, folded
// into one number (FNV-1a): for controls that draw what they hold.
std::string pixelState(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    const int w = r.right, h = r.bottom;
    // The source is the screen's device context, not the window's, so anything lying over the
    // client area is part of the result.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height asks for a top-down bitmap, so the bytes are hashed from the top row
    // downwards.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the buffer is exactly w * h * 4 bytes: 200
    // by 100 pixels make 80000 bytes, the bound of the hash loop.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, corner.x, corner.y, SRCCOPY);
    // GDI may batch drawing calls. The flush makes sure the copy has finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    std::uint64_t hash = 1469598103934665603ull;
    const auto* p = static_cast<const unsigned char*>(bits);
    // Each byte is mixed in before the multiplication, so the order of the bytes matters as well
    // as their values. The product wraps modulo 2^64. If no bitmap memory was obtained, the
    // starting value is what gets printed.
    for (size_t i = 0; p && i < static_cast<size_t>(w) * static_cast<size_t>(h) * 4; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    char buf[64];
    std::snprintf(buf, sizeof buf, "pixels %dx%d %016llx", w, h, static_cast<unsigned long long>(hash));
    return buf;
}

// Picks the report by window class. An empty string means there is nothing to tell, and childProc
// then leaves the control out altogether.
std::string controlState(HWND window)
{
    const std::wstring cls = className(window);
    auto is = [&](const wchar_t* name) { return lstrcmpiW(cls.c_str(), name) == 0; };
    // The RichEdit test is a case-sensitive prefix match, so that names with a version suffix such
    // as RichEdit20W are taken too. The other classes are compared whole and without regard to
    // case.
    if (is(L"Edit") || cls.rfind(L"RichEdit", 0) == 0) {
        // The result packs the start of the selection in the low word and its end in the high
        // word: 0x00050002 prints as sel=2,5.
        const auto sel = static_cast<DWORD>(SendMessageW(window, EM_GETSEL, 0, 0));
        return "text=" + quoted(windowText(window)) + " sel=" + std::to_string(LOWORD(sel)) + "," +
               std::to_string(HIWORD(sel));
    }
    if (is(L"Button")) {
        // The button's kind is a number in the low style bits, not a set of flags, so it is masked
        // out and compared for equality. Group boxes and push buttons hold no check state and
        // report nothing.
        const auto style = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
        if (style == BS_GROUPBOX || style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON)
            return {};
        return "check=" + std::to_string(SendMessageW(window, BM_GETCHECK, 0, 0));
    }
    if (is(L"ListBox") || is(L"ComboLBox"))
        return "listbox count=" + std::to_string(SendMessageW(window, LB_GETCOUNT, 0, 0)) +
               " sel=" + std::to_string(SendMessageW(window, LB_GETCURSEL, 0, 0));
    if (is(L"ComboBox"))
        return "combo sel=" + std::to_string(SendMessageW(window, CB_GETCURSEL, 0, 0)) +
               " text=" + quoted(windowText(window));
    if (is(L"msctls_statusbar32"))
        return "status=" + quoted(windowText(window));
    if (is(WC_TREEVIEWW))
        return treeState(window);
    if (is(WC_LISTVIEWW))
        return listViewState(window);
    if (is(TOOLBARCLASSNAMEW))
        return toolbarState(window);
    return {};
}

struct Walk {
    HWND top;
    std::string lines;
};

// EnumChildWindows also visits children of children, so nested controls get lines of their own.
// Returning TRUE for a skipped control keeps the enumeration going. A line looks like `1001 Edit
// text=abc sel=0,3`.
BOOL CALLBACK childProc(HWND child, LPARAM data)
{
    auto* walk = reinterpret_cast<Walk*>(data);
    if (!IsWindowVisible(child))
        return TRUE;
    std::string state = controlState(child);
    if (!state.empty())
        walk->lines += std::to_string(GetDlgCtrlID(child)) + " " + narrow(className(child)) + " " + state + "\n";
    return TRUE;
}

std::string focusOf(HWND top)
{
    // GetFocus only knows the calling thread's focus, so the thread owning the window is asked
    // instead. The call fails unless cbSize is filled in.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info) || !info.hwndFocus)
        return "none";
    HWND focus = info.hwndFocus;
    // A top-level window's "id" is its menu handle: only a child's is kept.
    const bool child = (GetWindowLongW(focus, GWL_STYLE) & WS_CHILD) != 0;
    std::string result = narrow(className(focus));
    if (child) {
        result += '#';
        result += std::to_string(GetDlgCtrlID(focus));
    }
    return result;
}

struct ClassSearch {
    // Borrowed, so the string must outlive the enumeration and stay unmodified during it.
    const wchar_t* cls;
    int nth;  // how many visible matches to pass over first
    HWND found = nullptr;
};

BOOL CALLBACK classProc(HWND child, LPARAM data)
{
    auto* search = reinterpret_cast<ClassSearch*>(data);
    // The order of the tests matters: `nth` is only decremented for a visible window of the right
    // class. With nth = 1 the first match compares 1 with 0 and passes, leaving 0; the second
    // compares equal and is taken.
    if (IsWindowVisible(child) && lstrcmpiW(className(child).c_str(), search->cls) == 0 && search->nth-- == 0) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

// The rectangle of item `index` of a list, list view, toolbar or tree view
// (a tree's items counted in the order shown), in its own client coordinates.
bool itemRect(HWND control, int index, RECT* r)
{
    const std::wstring cls = className(control);
    auto is = [&](const wchar_t* name) { return lstrcmpiW(cls.c_str(), name) == 0; };
    // Windows itself carries the rectangle of this standard list box message between processes, so
    // a local pointer will do. The common controls' messages below need the remote buffer.
    if (is(L"ListBox") || is(L"ComboLBox"))
        return SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r)) != LB_ERR;
    Program program;
    char* remote = program.Remote(control);
    if (!remote)
        return false;
    if (is(WC_LISTVIEWW)) {
        RECT want = {};
        // On input, `left` says which part of the item is wanted, so the rectangle has to be
        // written across before the message is sent.
        want.left = LVIR_LABEL;
        program.Write(remote, &want, sizeof want);
        if (!SendMessageW(control, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote)))
            return false;
    } else if (is(TOOLBARCLASSNAMEW)) {
        if (!SendMessageW(control, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote)))
            return false;
    } else if (is(WC_TREEVIEWW)) {
        // Item handles travel as plain message values, so this walk needs no remote memory. Index
        // 0 is the first root item; running out of items before `index` is reached is a failure.
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(control, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        for (int i = 0; item && i < index; ++i)
            item = reinterpret_cast<HTREEITEM>(
                SendMessageW(control, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
        if (!item)
            return false;
        // TVM_GETITEMRECT takes the item in the rectangle's place.
        program.Write(remote, &item, sizeof item);
        // TRUE asks for the rectangle of the item's text alone, not the whole row. The answer
        // overwrites the handle in the same buffer.
        if (!SendMessageW(control, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote)))
            return false;
    } else {
        return false;
    }
    return program.Read(remote, r, sizeof *r);
}

}  // namespace

// Prints the item's rectangle in screen coordinates. Returns 0 on success, 1 if the window,
// control or item isn't found, and 2 for too few arguments.
int fidelityItem(int argc, wchar_t** argv)
{
    if (argc < 5) {
        std::fputs("usage: kvinspect fiditem TITLE CLASS[:N] INDEX\n", stderr);
        return 2;
    }
    HWND top = FindWindowW(nullptr, argv[2]);
    if (!top)
        return 1;
    std::wstring cls = argv[3];
    int nth = 0;
    // `Button:2` becomes class Button with two matches passed over, so the third visible one is
    // used. Without a colon the first is used. The name is cut before `search` takes its pointer,
    // since resizing later could invalidate it.
    if (auto colon = cls.find(L':'); colon != std::wstring::npos) {
        nth = _wtoi(cls.c_str() + colon + 1);
        cls.resize(colon);
    }
    ClassSearch search{cls.c_str(), nth};
    EnumChildWindows(top, classProc, reinterpret_cast<LPARAM>(&search));
    RECT r;
    if (!search.found || !itemRect(search.found, _wtoi(argv[4]), &r))
        return 1;
    // Two points are the rectangle's two corners; the null target window stands for the screen.
    MapWindowPoints(search.found, nullptr, reinterpret_cast<POINT*>(&r), 2);
    char buf[100];
    std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, static_cast<DWORD>(std::strlen(buf)), &written, nullptr);
    return 0;
}

// Writes the foreground window, title and focus first, then either one hash of the whole client
// area or a line for each reporting control. Returns 0 once the window is found, 1 if it isn't,
// and 2 for a missing title.
int fidelityState(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fputs("usage: kvinspect fidstate TITLE [pixels]\n", stderr);
        return 2;
    }
    HWND top = FindWindowW(nullptr, argv[2]);
    if (!top)
        return 1;
    const bool pixels = argc > 3 && lstrcmpW(argv[3], L"pixels") == 0;
    HWND front = GetForegroundWindow();
    Walk walk{top, {}};
    walk.lines += "front=" + (front ? quoted(windowText(front)) : std::string("none")) + "\n";
    walk.lines += "title=" + quoted(windowText(top)) + "\n";
    walk.lines += "focus=" + focusOf(top) + "\n";
    if (pixels)
        walk.lines += pixelState(top) + "\n";
    else
        EnumChildWindows(top, childProc, reinterpret_cast<LPARAM>(&walk));
    DWORD written = 0;
    // WriteFile passes the bytes through unchanged, so the UTF-8 text and bare line feeds aren't
    // altered by the C runtime's text mode.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), walk.lines.data(), static_cast<DWORD>(walk.lines.size()),
              &written, nullptr);
    return 0;
}
