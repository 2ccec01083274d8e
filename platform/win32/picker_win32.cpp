// The coordinate picker's watch on the real desktop: the cursor is looked at
// on a timer, and kvhook.dll's watch posts every key and button, so that a
// click is seen where it happened and two Escapes end it.  Nothing is
// swallowed: the click reaches the window as it would without the picker.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/kvhook/kvhook.h"
#include "platform/win32/watch_win32.h"

namespace {

constexpr UINT_PTR kLookTimer = 1;
constexpr UINT kLookEveryMs = 50;

struct PointerWatch {
    SysPointerHandler handler;
    void* context;
    SysPointerSample last{};
    bool looked = false;
    DWORD lastEscape = 0;
    bool escapeOnce = false;
    bool done = false;
};
PointerWatch* g_pointer;

void Utf8(const wchar_t* wide, char* out, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr) <= 0) out[0] = '\0';
}

void ModuleOf(HWND window, char* out, int size) {
    out[0] = '\0';
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
    if (!process) return;
    wchar_t path[MAX_PATH] = L"";
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &length)) {
        const wchar_t* name = path;
        for (const wchar_t* p = path; *p; ++p)
            if (*p == L'\\' || *p == L'/') name = p + 1;
        Utf8(name, out, size);
    }
    CloseHandle(process);
}

SysPointerSample SampleAt(POINT at, bool click) {
    SysPointerSample s{};
    s.click = click;
    s.point = {at.x, at.y};
    s.client = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND window = GetAncestor(WindowFromPoint(at), GA_ROOT);
    if (!window || window == GetDesktopWindow()) return s;
    RECT r{};
    GetClientRect(window, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    s.client = {a.x, a.y, b.x, b.y};
    wchar_t title[256] = L"";
    InternalGetWindowText(window, title, 256);
    Utf8(title, s.title, sizeof s.title);
    ModuleOf(window, s.module, sizeof s.module);
    ControlUnder(at, &s.under);
    return s;
}

bool Same(const SysPointerSample& a, const SysPointerSample& b) {
    return a.point.x == b.point.x && a.point.y == b.point.y && std::memcmp(&a.client, &b.client, sizeof a.client) == 0 &&
           std::strcmp(a.title, b.title) == 0 && std::strcmp(a.module, b.module) == 0 &&
           std::strcmp(a.under.className, b.under.className) == 0 && a.under.id == b.under.id &&
           std::strcmp(a.under.text, b.under.text) == 0;
}

void Look(PointerWatch& w) {
    POINT at{};
    if (!GetCursorPos(&at)) return;
    const SysPointerSample s = SampleAt(at, false);
    if (w.looked && Same(s, w.last)) return;
    w.looked = true;
    w.last = s;
    w.handler(s, w.context);
}

void Key(PointerWatch& w, unsigned vk, bool up) {
    if (up) return;
    if (vk != VK_ESCAPE) {
        w.escapeOnce = false;
        return;
    }
    const DWORD now = GetTickCount();
    w.done = w.escapeOnce && now - w.lastEscape <= kStopWithinMs;
    w.escapeOnce = !w.done;
    // The key may come straight from the hook, inside GetMessage: wake it up.
    if (w.done) PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    w.lastEscape = now;
}

LRESULT CALLBACK PointerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_pointer) {
        PointerWatch& w = *g_pointer;
        if (message == KVWATCH_KEY) {
            Key(w, static_cast<unsigned>(wParam), (static_cast<DWORD>(lParam) & 0x80000000u) != 0);
            return 0;
        }
        if (message == KVWATCH_BUTTON) {
            if (wParam == WM_LBUTTONDOWN) {
                const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                w.handler(SampleAt(at, true), w.context);
            }
            return 0;
        }
        if (message == WM_TIMER && wParam == kLookTimer) {
            Look(w);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool SysWatchPointer(SysPointerHandler handler, void* context) {
    InputWay way;
    if (!InputWayFromEnvironment(&way)) {
        SysWriteStdErr("KORVEL_INPUT_WATCH is either \"hook\" or \"raw\"\n");
        return false;
    }
    PointerWatch state{handler, context};
    g_pointer = &state;
    const bool ran = RunInputWatch(
        way, PointerProc, L"KorvelPicker", kLookTimer, kLookEveryMs, &state.done,
        [](HWND, void* watched) { Look(*static_cast<PointerWatch*>(watched)); }, &state);
    g_pointer = nullptr;
    return ran;
}
