// The recorder's collection on the real desktop: kvhook.dll's watch posts
// every key and button of the author to a message-only window here, which
// turns them into SysInputEvents with the window they went to.  Nothing is
// swallowed.  The writing of the script is the engine's.
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/kvhook/kvhook.h"
#include "platform/win32/watch_win32.h"

namespace {

constexpr UINT_PTR FRONT_TIMER = 1;
// How often a new front window is looked for between the author's input
// (each key and button looks at once): a dialog that comes by itself.
constexpr UINT FRONT_EVERY_MS = 250;
constexpr DWORD STOP_WITHIN_MS = 1000;

// An event as collected.  A key that may make a character (no Control or
// Alt held) is looked up once the watch is over, in the order of the keys
// (a dead key composes with the next): the lookup opens a connection to the
// display on the thread that makes it, and under Wine a thread with one
// polls it at every wait for a message, which is at every key.
struct Collected {
    SysInputEvent event;
    bool lookUp = false;
    bool capsLock = false;  // lookUp: Caps Lock was on
};

struct Watch {
    HWND front = nullptr;
    char frontTitle[256] = "";
    bool shift = false, control = false, alt = false;
    DWORD lastEscape = 0;
    bool escapeOnce = false;
    bool done = false;
    // Raw input is queued to the recorder as the key is queued to the window
    // in front, and read later: by then a dialog the key opened may be in
    // front already.  So while the input comes as raw input the changes of
    // the window in front are taken from the system's news of them, with
    // their time, and a key or a button goes to the window that was in
    // front at its own time.  (A hook is called before the key is handed on,
    // and looks at the window in front as it is; so does raw input when the
    // news cannot be had.)
    bool raw = false;
    bool byNews = false;  // raw, and the news comes
    HWND changed = nullptr;  // the last window the news brought to the front...
    DWORD changedAt = 0;     // ...and when
    bool changePending = false;
    HWINEVENTHOOK news = nullptr;
    std::vector<Collected> collected;
};
Watch* g_watch;

std::uint64_t NowMs() { return SysClockMicros() / 1000; }

void TitleOf(HWND window, char* title, int size) {
    wchar_t wide[256] = L"";
    InternalGetWindowText(window, wide, 256);
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, title, size, nullptr, nullptr) <= 0) title[0] = '\0';
}

SysRect ClientOnScreen(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    return {a.x, a.y, b.x, b.y};
}

void Collect(Watch& w, const SysInputEvent& e, bool lookUp = false, bool capsLock = false) {
    w.collected.push_back({e, lookUp, capsLock});
}

SysInputEvent Blank(SysInputEvent::Kind kind) {
    SysInputEvent e{};
    e.kind = kind;
    e.timeMs = NowMs();
    e.button = 'L';
    return e;
}

// A new window in front, reported once its title is there.
void LookAt(Watch& w, HWND front) {
    if (!front) return;
    char title[256];
    TitleOf(front, title, sizeof title);
    if (front == w.front && std::strcmp(title, w.frontTitle) == 0) return;
    w.front = front;
    std::memcpy(w.frontTitle, title, sizeof title);
    SysInputEvent e = Blank(SysInputEvent::FRONT);
    e.client = ClientOnScreen(front);
    std::memcpy(e.title, title, sizeof e.title);
    Collect(w, e);
}

void LookAtFront(Watch& w) {
    w.changePending = false;  // what is in front now supersedes the news
    LookAt(w, GetForegroundWindow());
}

// Before the input of the time `at`: the window in front then, if new.
void FrontBefore(Watch& w, DWORD at) {
    if (!w.byNews) {
        // A new title of the same window is left to the timer, which saves
        // reading the title at every key.
        if (GetForegroundWindow() != w.front) LookAtFront(w);
        return;
    }
    if (w.changePending && static_cast<LONG>(at - w.changedAt) >= 0) {
        w.changePending = false;
        if (w.changed != w.front) LookAt(w, w.changed);
    }
}

void CALLBACK FrontNews(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD, DWORD at) {
    if (!g_watch || event != EVENT_SYSTEM_FOREGROUND || !window) return;
    g_watch->changed = window;
    g_watch->changedAt = at;
    g_watch->changePending = true;
}

void Key(Watch& w, unsigned vk, bool up) {
    switch (vk) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: w.shift = !up; return;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: w.control = !up; return;
        case VK_MENU: case VK_LMENU: case VK_RMENU: w.alt = !up; return;
        default: break;
    }
    if (up) return;
    // A new window in front is reported before the key that goes to it.
    FrontBefore(w, static_cast<DWORD>(GetMessageTime()));
    if (vk == VK_ESCAPE) {
        const DWORD now = GetTickCount();
        const bool second = w.escapeOnce && now - w.lastEscape <= STOP_WITHIN_MS;
        w.escapeOnce = !second;
        w.lastEscape = now;
        if (second) w.done = true;
        // The key may come straight from the hook, inside GetMessage: wake it up.
        if (second) PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    } else {
        w.escapeOnce = false;
    }
    SysInputEvent e = Blank(SysInputEvent::KEY);
    e.virtualKey = vk;
    e.shift = w.shift;
    e.control = w.control;
    e.alt = w.alt;
    const bool lookUp = !w.control && !w.alt;
    // Caps Lock as the system has it: under Wine it is brought in line with
    // the X server's at the key after the press, by presses of its own that
    // no watch sees, so counting the presses seen would go wrong.
    Collect(w, e, lookUp, lookUp && (GetKeyState(VK_CAPITAL) & 1) != 0);
}

// The character a collected key makes with Shift and Caps Lock as they were,
// as a CHARACTER event; else the key as it is.
SysInputEvent Resolved(const Collected& c) {
    if (!c.lookUp) return c.event;
    const unsigned vk = c.event.virtualKey;
    BYTE state[256] = {};
    if (c.event.shift) state[VK_SHIFT] = 0x80;
    if (c.capsLock) state[VK_CAPITAL] = 1;
    wchar_t chars[4] = {};
    const int n = ToUnicode(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), state, chars, 4, 0);
    if (n == 1 && chars[0] >= 0x20 && chars[0] != 0x7F) {
        SysInputEvent e = Blank(SysInputEvent::CHARACTER);
        e.timeMs = c.event.timeMs;
        e.character = chars[0];
        return e;
    }
    if (n < 0) ToUnicode(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), state, chars, 4, 0);  // a dead key: clear it
    return c.event;
}

void Button(Watch& w, WPARAM message, LPARAM where) {
    SysInputEvent e = Blank(SysInputEvent::BUTTON_DOWN);
    switch (message) {
        case WM_LBUTTONDOWN: break;
        case WM_LBUTTONUP: e.kind = SysInputEvent::BUTTON_UP; break;
        case WM_RBUTTONDOWN: e.button = 'R'; break;
        case WM_RBUTTONUP: e.kind = SysInputEvent::BUTTON_UP; e.button = 'R'; break;
        case WM_MBUTTONDOWN: e.button = 'M'; break;
        case WM_MBUTTONUP: e.kind = SysInputEvent::BUTTON_UP; e.button = 'M'; break;
        default: return;
    }
    if (e.kind == SysInputEvent::BUTTON_DOWN) {
        if (w.byNews) FrontBefore(w, static_cast<DWORD>(GetMessageTime()));
        else LookAtFront(w);
    }
    e.point = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    // The positions refer to the window in front, which the replay takes as its frame.
    HWND frame = w.front ? w.front : GetAncestor(WindowFromPoint(POINT{e.point.x, e.point.y}), GA_ROOT);
    e.client = ClientOnScreen(frame);
    TitleOf(frame, e.title, sizeof e.title);
    Collect(w, e);
}

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_watch) {
        if (message == KVWATCH_KEY) {
            Key(*g_watch, static_cast<unsigned>(wParam), (static_cast<DWORD>(lParam) & 0x80000000u) != 0);
            return 0;
        }
        if (message == KVWATCH_BUTTON) {
            Button(*g_watch, wParam, lParam);
            return 0;
        }
        if (message == WM_TIMER && wParam == FRONT_TIMER) {
            LookAtFront(*g_watch);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool SysRecordInput(SysInputHandler handler, void* context) {
    InputWay way;
    if (!InputWayFromEnvironment(&way)) {
        SysWriteStdErr("KORVEL_INPUT_WATCH is either \"hook\" or \"raw\"\n");
        return false;
    }
    Watch state;
    state.raw = way == InputWay::RAW;
    g_watch = &state;
    const bool ran = RunInputWatch(
        way, WatchProc, L"KorvelRecorder", FRONT_TIMER, FRONT_EVERY_MS, &state.done,
        [](HWND, void* watched) {
            Watch& w = *static_cast<Watch*>(watched);
            if (w.raw)
                w.news = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, FrontNews, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
            w.byNews = w.news != nullptr;
            LookAtFront(w);
        },
        &state);
    if (state.news) UnhookWinEvent(state.news);
    g_watch = nullptr;
    for (const Collected& c : state.collected) handler(Resolved(c), context);
    return ran;
}
