// Reading another program's controls from outside, shared by kvsnap.exe
// (tools/play's --snapshot) and the tests' kvinspect.exe: texts as UTF-8,
// messages answered within a bound, memory in the program's process for
// the common controls' messages that answer through a pointer, and the
// items of tree and list views read through it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace reader {

constexpr UINT kAnswerMs = 2000;     // a program that takes longer is asked nothing more
constexpr int kMaxTextChars = 4096;  // of one item of a list, tree or list view
constexpr SIZE_T kRemoteSize = 64 * 1024;

std::string Utf8(const std::wstring& text);
std::wstring ClassOf(HWND window);

// The messages of one window's program, each answered within kAnswerMs;
// once one is not, the program is asked nothing more (hung).
class Program {
public:
    bool hung = false;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    bool Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result = nullptr);
    // The answer, or -1 when there is none.
    LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
    // WM_GETTEXT, marshalled by the system; "?" when unanswered.
    std::wstring TextOf(HWND window);

    // kRemoteSize bytes in the window's process (made once, for the
    // process of the first window asked), or nullptr when that cannot be.
    char* Remote(HWND window);
    bool Write(char* at, const void* data, SIZE_T size);
    bool Read(const char* at, void* data, SIZE_T size);
    // A wide string the control wrote at AT, of at most kMaxTextChars; "?" when unreadable.
    std::wstring ReadText(const char* at);

private:
    HANDLE process_ = nullptr;
    void* remote_ = nullptr;
    bool remoteFailed_ = false;
};

// The item after ITEM in HOW's sense (TVGN_NEXT, TVGN_CHILD, ...; ITEM
// nullptr for TVGN_ROOT and TVGN_CARET), or nullptr: none, or no answer.
HTREEITEM NextTreeItem(Program& program, HWND tree, HTREEITEM item, WPARAM how);

struct TreeItem {
    std::wstring text;
    UINT state = 0;  // TVIS_EXPANDED, TVIS_SELECTED
};
// ITEM's text and state through the program's memory; false when unread.
bool ReadTreeItem(Program& program, HWND tree, HTREEITEM item, TreeItem* out);

// The text of ITEM's COLUMN (0: the item itself) of a list view; false when
// unread, an empty text for an empty cell.
bool ReadListViewText(Program& program, HWND list, LRESULT item, int column, std::wstring* text);

}  // namespace reader
