// Reading another program's controls from outside (control_reader.h).
#include "control_reader.h"

#include <cwchar>

namespace reader {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256];
    const int n = GetClassNameW(window, name, 256);
    return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

Program::~Program() {
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
}

bool Program::Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (hung) return false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kAnswerMs, &answer)) {
        hung = true;
        return false;
    }
    if (result) *result = static_cast<LRESULT>(answer);
    return true;
}

LRESULT Program::Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = -1;
    return Send(window, message, wparam, lparam, &result) ? result : -1;
}

std::wstring Program::TextOf(HWND window) {
    LRESULT length = 0;
    if (!Send(window, WM_GETTEXTLENGTH, 0, 0, &length) || length < 0) return L"?";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    LRESULT got = 0;
    if (!Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &got)) return L"?";
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return text;
}

char* Program::Remote(HWND window) {
    if (remote_ || remoteFailed_) return static_cast<char*>(remote_);
    remoteFailed_ = true;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (!process_) return nullptr;
    BOOL wow64 = FALSE;
    // The structures are laid out as ours: a 32-bit program's are not.
    if (IsWow64Process(process_, &wow64) && wow64) return nullptr;
    remote_ = VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    remoteFailed_ = remote_ == nullptr;
    return static_cast<char*>(remote_);
}

bool Program::Write(char* at, const void* data, SIZE_T size) {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, at, data, size, &done) && done == size;
}

bool Program::Read(const char* at, void* data, SIZE_T size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, at, data, size, &done) && done == size;
}

std::wstring Program::ReadText(const char* at) {
    std::wstring text(kMaxTextChars, L'\0');
    if (!Read(at, text.data(), kMaxTextChars * sizeof(wchar_t))) return L"?";
    text.resize(wcsnlen(text.c_str(), kMaxTextChars - 1));
    return text;
}

HTREEITEM NextTreeItem(Program& program, HWND tree, HTREEITEM item, WPARAM how) {
    const LRESULT next = program.Ask(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item));
    return next == -1 ? nullptr : reinterpret_cast<HTREEITEM>(next);
}

bool ReadTreeItem(Program& program, HWND tree, HTREEITEM item, TreeItem* out) {
    char* remote = program.Remote(tree);
    if (!remote) return false;
    TVITEMW info{};
    info.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
    info.hItem = item;
    info.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
    info.pszText = reinterpret_cast<LPWSTR>(remote + sizeof info);
    info.cchTextMax = kMaxTextChars;
    LRESULT ok = 0;
    if (!program.Write(remote, &info, sizeof info) ||
        !program.Send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote), &ok) || !ok ||
        !program.Read(remote, &info, sizeof info))
        return false;
    out->text = program.ReadText(remote + sizeof info);
    out->state = info.state;
    return true;
}

bool ReadListViewText(Program& program, HWND list, LRESULT item, int column, std::wstring* text) {
    char* remote = program.Remote(list);
    if (!remote) return false;
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = reinterpret_cast<LPWSTR>(remote + sizeof cell);
    cell.cchTextMax = kMaxTextChars;
    LRESULT got = 0;
    if (!program.Write(remote, &cell, sizeof cell) ||
        !program.Send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote), &got))
        return false;
    *text = got > 0 ? program.ReadText(remote + sizeof cell) : std::wstring();
    return true;
}

}  // namespace reader
