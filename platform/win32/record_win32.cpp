// The recorder's collection on the real desktop: kvhook.dll's watch posts
// every key and button of the author to a message-only window here, which
// turns them into SysInputEvents with the window they went to.  Nothing is
// swallowed.  A second thread, the hand-on, finds the characters the keys
// made and hands the events on as they come, so that the recording is
// written as it goes.  The writing of the script is the engine's.
#include <windows.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/kvhook/kvhook.h"
#include "platform/win32/watch_win32.h"

namespace {

constexpr UINT_PTR kFrontTimer = 1;
// How often a new front window is looked for between the author's input
// (each key and button looks at once): a dialog that comes by itself.
constexpr UINT kFrontEveryMs = 250;

// A key waits this long at most for the characters the program in front
// made of it (kvhook.dll's CharacterTaken reports them); a key without a
// report by then is looked up in the layout (a program that does not
// translate its keys, or one that hangs).
constexpr DWORD kCharactersWithinMs = 400;
// A report belongs to a key pressed at this distance from its time at most.
constexpr DWORD kSameKeyMs = 100;
// After a key's first character, a second one (a dead key that did not
// compose, the second half of a surrogate pair) comes within this.
constexpr DWORD kMoreCharactersMs = 30;
// The watch asks the hand-on to end it (the events can no longer be taken).
constexpr UINT kStopWatch = WM_APP + 0x4C0;

// An event as collected.  A key that may make a character is looked up on
// the hand-on's thread: the lookup opens a connection to the display on the
// thread that makes it, and under Wine a thread with one polls it at every
// wait for a message, which on the watch's thread is at every key.
struct Collected {
    SysInputEvent event;
    bool mayMakeCharacter = false;  // no Control or Alt held, or both (AltGr)
    bool capsLock = false;
    DWORD keyTime = 0;  // mayMakeCharacter: the input's time on the system's tick
    HWND front = nullptr;  // the window the key went to
};

// What the watch and the hand-on share.
struct Inbox {
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;  // set when something was put in
    std::vector<Collected> collected;
    bool over = false;  // the watch has ended
    HWND watchWindow = nullptr;
};

struct Watch {
    HWND front = nullptr;
    char frontTitle[256] = "";
    bool shift = false, control = false, alt = false;
    bool altAlone = false;  // Alt is down and nothing else was pressed since
    DWORD lastEscape = 0;
    bool escapeOnce = false;  // a plain Escape was the last key pressed
    bool escapeDown = false;  // Escape is held: a press now is its repeat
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
    Inbox* inbox = nullptr;
};
Watch* g_watch;

std::uint64_t NowMs() { return SysClockMicros() / 1000; }

// The title in UTF-8, cut between two characters where the buffer ends.
void TitleOf(HWND window, char* title, int size) {
    wchar_t wide[512] = L"";
    InternalGetWindowText(window, wide, 512);
    char whole[4 * 512];
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, whole, sizeof whole, nullptr, nullptr) - 1;
    if (length < 0) length = 0;
    if (length > size - 1) {
        length = size - 1;
        while (length > 0 && (static_cast<unsigned char>(whole[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(title, whole, static_cast<std::size_t>(length));
    title[length] = '\0';
}

SysRect WindowOnScreen(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

SysRect ClientOnScreen(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    return {a.x, a.y, b.x, b.y};
}

void Collect(Watch& w, const Collected& c) {
    EnterCriticalSection(&w.inbox->lock);
    w.inbox->collected.push_back(c);
    LeaveCriticalSection(&w.inbox->lock);
    SetEvent(w.inbox->wake);
}

void Collect(Watch& w, const SysInputEvent& e) {
    Collected c;
    c.event = e;
    Collect(w, c);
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
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: w.shift = !up; w.altAlone = false; return;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: w.control = !up; w.altAlone = false; return;
        case VK_MENU: case VK_LMENU: case VK_RMENU: break;
        default:
            w.altAlone = false;
            break;
    }
    if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
        // Alt pressed and let go by itself is a key of its own (it selects
        // the menu bar); its repeats while held change nothing.
        const bool alone = up && w.altAlone && !w.shift && !w.control;
        if (!up && !w.alt) w.altAlone = true;
        if (up) w.altAlone = false;
        w.alt = !up;
        if (!alone) return;
        w.escapeOnce = false;
        FrontBefore(w, static_cast<DWORD>(GetMessageTime()));
        SysInputEvent e = Blank(SysInputEvent::KEY);
        e.virtualKey = VK_MENU;
        Collect(w, e);
        return;
    }
    if (vk == VK_ESCAPE && up) w.escapeDown = false;
    if (up) return;
    // A new window in front is reported before the key that goes to it.
    FrontBefore(w, static_cast<DWORD>(GetMessageTime()));
    if (vk == VK_ESCAPE) {
        // Two plain presses end the recording: not with Shift, Control or
        // Alt, and not the repeats of an Escape held down.
        const bool plain = !w.shift && !w.control && !w.alt && !w.escapeDown;
        const DWORD now = GetTickCount();
        const bool second = plain && w.escapeOnce && now - w.lastEscape <= kStopWithinMs;
        w.escapeOnce = plain && !second;
        w.lastEscape = now;
        w.escapeDown = true;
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
    Collected c;
    c.event = e;
    // With Alt, or Control and Alt (AltGr), the program's report says
    // whether a character came of it; Control alone makes none.
    c.mayMakeCharacter = !w.control || w.alt;
    // The time the program in front gives the key: with raw input the
    // message's, from a hook now.
    c.keyTime = w.raw ? static_cast<DWORD>(GetMessageTime()) : GetTickCount();
    c.front = w.front;
    // Caps Lock as the system has it: under Wine it is brought in line with
    // the X server's at the key after the press, by presses of its own that
    // no watch sees, so counting the presses seen would go wrong.
    c.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    Collect(w, c);
}

// Keys that can make no character, whatever the layout: they wait for no report.
bool MakesNoCharacter(unsigned vk) {
    return vk < VK_SPACE || (vk > VK_SPACE && vk < '0') || (vk >= VK_LWIN && vk <= VK_SLEEP) ||
           (vk >= VK_F1 && vk <= 0x9F) || (vk >= VK_BROWSER_BACK && vk <= VK_LAUNCH_APP2);
}

// The characters a key makes with Shift and Caps Lock as they were, in the
// layout of the window it went to; a dead key makes none (it composes with
// the next key, whose lookup gives the composed character, as the
// program's translation does).  Negative for a dead key.
int LookUp(const Collected& c, wchar_t* chars, int size) {
    const unsigned vk = c.event.virtualKey;
    BYTE state[256] = {};
    if (c.event.shift) state[VK_SHIFT] = 0x80;
    if (c.capsLock) state[VK_CAPITAL] = 1;
    const HKL layout = GetKeyboardLayout(c.front ? GetWindowThreadProcessId(c.front, nullptr) : 0);
    return ToUnicodeEx(vk, MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout), state, chars, size, 0, layout);
}

// A key on its way through the hand-on.
struct Entry {
    Collected collected;
    bool waits = false;      // for the characters its program makes of it
    DWORD since = 0;         // when it came to the hand-on
    DWORD reportedAt = 0;    // its first report came then (0: none yet)
    bool reported = false;
    DWORD reportedKeyTime = 0;  // the key's time in its first report
    bool dead = false;       // the program took it as a dead key
    std::wstring units;      // the characters the program made of it
    std::vector<SysInputEvent> lookedUp;  // without a report: the lookup's
};

struct Report {
    unsigned vk;
    DWORD keyTime;
    wchar_t unit;
    bool dead;
    DWORD at;  // when it came
};

bool Printable(std::uint32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

SysInputEvent CharacterEvent(const SysInputEvent& key, std::uint32_t c) {
    SysInputEvent e = Blank(SysInputEvent::CHARACTER);
    e.timeMs = key.timeMs;
    e.character = c;
    return e;
}

// The events a key becomes: its characters, or itself when it made none.
std::vector<SysInputEvent> Resolved(const Entry& entry) {
    const SysInputEvent& key = entry.collected.event;
    if (!entry.reported) return entry.lookedUp.empty() ? std::vector<SysInputEvent>{key} : entry.lookedUp;
    if (entry.dead && entry.units.empty()) return {};
    std::vector<SysInputEvent> out;
    for (std::size_t i = 0; i < entry.units.size(); ++i) {
        std::uint32_t c = entry.units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < entry.units.size() && entry.units[i + 1] >= 0xDC00 &&
            entry.units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (entry.units[++i] - 0xDC00);
        if (Printable(c)) out.push_back(CharacterEvent(key, c));
    }
    if (out.empty()) out.push_back(key);
    return out;
}

// The hand-on: takes what the watch collected, finds the keys' characters
// and hands the events on in order as soon as each is known.
class HandOn {
public:
    HandOn(Inbox& inbox, SysInputHandler handler, void* context)
        : inbox_(inbox), handler_(handler), context_(context) {}

    static DWORD WINAPI Run(void* self) {
        static_cast<HandOn*>(self)->Loop();
        return 0;
    }

    // Whether the window for the reports could be had (set before the watch starts).
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool reporting = false;

private:
    static LRESULT CALLBACK ReportProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == KVWATCH_CHAR) {
            auto* self = reinterpret_cast<HandOn*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto report = static_cast<unsigned long long>(wParam);
            if (self)
                self->reports_.push_back({static_cast<unsigned>((report >> 16) & 0xFFFF), static_cast<DWORD>(lParam),
                                          static_cast<wchar_t>(report & 0xFFFF), ((report >> 32) & 1) != 0,
                                          GetTickCount()});
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Loop() {
        WNDCLASSW cls{};
        cls.lpfnWndProc = ReportProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = KVWATCH_CLASS;
        RegisterClassW(&cls);
        HWND window = CreateWindowExW(0, KVWATCH_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
        if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        reporting = window != nullptr;
        SetEvent(ready);
        for (;;) {
            // A key that waits is looked at again soon; else only news wakes this.
            MsgWaitForMultipleObjects(1, &inbox_.wake, FALSE, entries_.empty() ? INFINITE : 10, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            EnterCriticalSection(&inbox_.lock);
            std::vector<Collected> taken;
            taken.swap(inbox_.collected);
            const bool over = inbox_.over;
            LeaveCriticalSection(&inbox_.lock);
            for (const Collected& c : taken) Take(c);
            Match();
            HandOnReady();
            if (over && entries_.empty()) break;
        }
        if (window) DestroyWindow(window);
        UnregisterClassW(KVWATCH_CLASS, cls.hInstance);
    }

    void Take(const Collected& c) {
        Entry entry;
        entry.collected = c;
        entry.since = GetTickCount();
        if (c.event.kind == SysInputEvent::KEY && c.mayMakeCharacter && !MakesNoCharacter(c.event.virtualKey)) {
            entry.waits = reporting;
            // The lookup is made now, in the order of the keys, with the
            // layout and the keys' mapping as they are now.
            if (!c.event.control && !c.event.alt) {
                wchar_t chars[4] = {};
                const int n = LookUp(c, chars, 4);
                for (int i = 0; i < n; ++i)
                    if (Printable(chars[i])) entry.lookedUp.push_back(CharacterEvent(c.event, chars[i]));
                if (n < 0) entry.dead = true;
            }
        }
        entries_.push_back(entry);
    }

    // Each report to the earliest key that waits for it.
    void Match() {
        const DWORD now = GetTickCount();
        for (auto r = reports_.begin(); r != reports_.end();) {
            Entry* to = nullptr;
            for (Entry& e : entries_) {
                const DWORD apart = e.collected.keyTime > r->keyTime ? e.collected.keyTime - r->keyTime
                                                                     : r->keyTime - e.collected.keyTime;
                if (!e.waits || e.collected.event.virtualKey != r->vk) continue;
                // A key's further characters carry the time of its first.
                if (e.reported ? r->keyTime == e.reportedKeyTime : apart <= kSameKeyMs) {
                    to = &e;
                    break;
                }
            }
            if (to) {
                if (!to->reported) {
                    to->reportedAt = now;
                    to->reportedKeyTime = r->keyTime;
                }
                to->reported = true;
                if (r->dead) to->dead = true;
                else to->units += r->unit;
                // The keys before it that have had no report made no character.
                for (Entry& e : entries_) {
                    if (&e == to) break;
                    if (e.waits && !e.reported) e.waits = false;
                }
                r = reports_.erase(r);
            } else if (now - r->at > kCharactersWithinMs) {
                r = reports_.erase(r);  // for a key that has been handed on already
            } else {
                ++r;
            }
        }
    }

    bool Known(const Entry& e, DWORD now, bool over) const {
        if (!e.waits) return true;
        if (!e.reported) return now - e.since >= kCharactersWithinMs;
        const bool halfPair = !e.units.empty() && e.units.back() >= 0xD800 && e.units.back() < 0xDC00;
        return (over || now - e.reportedAt >= kMoreCharactersMs) && (!halfPair || now - e.since >= kCharactersWithinMs);
    }

    void HandOnReady() {
        const DWORD now = GetTickCount();
        EnterCriticalSection(&inbox_.lock);
        const bool over = inbox_.over;
        LeaveCriticalSection(&inbox_.lock);
        while (!entries_.empty() && Known(entries_.front(), now, over)) {
            const Entry entry = entries_.front();
            entries_.pop_front();
            if (entry.dead && !entry.reported) continue;  // composes with the next key's lookup
            for (const SysInputEvent& e : Resolved(entry)) {
                if (stopped_) break;
                if (!handler_(e, context_)) {
                    stopped_ = true;
                    if (inbox_.watchWindow) PostMessageW(inbox_.watchWindow, kStopWatch, 0, 0);
                }
            }
        }
    }

    Inbox& inbox_;
    SysInputHandler handler_;
    void* context_;
    std::deque<Entry> entries_;
    std::vector<Report> reports_;
    bool stopped_ = false;
};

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
        w.altAlone = false;
        w.escapeOnce = false;
    }
    e.shift = w.shift;
    e.control = w.control;
    e.alt = w.alt;
    e.point = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    // The positions refer to the window in front, which the replay takes as its frame.
    HWND frame = w.front ? w.front : GetAncestor(WindowFromPoint(POINT{e.point.x, e.point.y}), GA_ROOT);
    e.client = ClientOnScreen(frame);
    e.window = WindowOnScreen(frame);
    TitleOf(frame, e.title, sizeof e.title);
    // The press may have reached the program already: ControlUnder takes
    // what was under the resting cursor before it.
    if (e.kind == SysInputEvent::BUTTON_DOWN)
        ControlUnder(POINT{e.point.x, e.point.y}, &e.under, static_cast<DWORD>(GetMessageTime()));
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
        if (message == kStopWatch) {
            g_watch->done = true;
            return 0;
        }
        if (message == WM_TIMER && wParam == kFrontTimer) {
            LookAtFront(*g_watch);
            NoteOpenMenus();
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
    Inbox inbox;
    InitializeCriticalSection(&inbox.lock);
    inbox.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HandOn handOn(inbox, handler, context);
    HANDLE thread = CreateThread(nullptr, 0, HandOn::Run, &handOn, 0, nullptr);
    if (!thread || !inbox.wake) {
        if (inbox.wake) CloseHandle(inbox.wake);
        DeleteCriticalSection(&inbox.lock);
        return false;
    }
    WaitForSingleObject(handOn.ready, INFINITE);
    // The characters as the programs make them of the keys (see kvhook.h).
    HHOOK characters = nullptr;
    if (handOn.reporting) {
        HMODULE library = GetModuleHandleA("kvhook.dll");
        if (!library) library = LoadLibraryA("kvhook.dll");
        if (auto proc = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "CharacterTaken")))
                                : nullptr)
            characters = SetWindowsHookExW(WH_GETMESSAGE, proc, library, 0);
    }

    Watch state;
    state.raw = way == InputWay::Raw;
    state.inbox = &inbox;
    g_watch = &state;
    const bool ran = RunInputWatch(
        way, WatchProc, L"KorvelRecorderWatch", kFrontTimer, kFrontEveryMs, &state.done,
        [](HWND window, void* watched) {
            Watch& w = *static_cast<Watch*>(watched);
            EnterCriticalSection(&w.inbox->lock);
            w.inbox->watchWindow = window;
            LeaveCriticalSection(&w.inbox->lock);
            if (w.raw)
                w.news = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, FrontNews, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
            w.byNews = w.news != nullptr;
            LookAtFront(w);
        },
        &state);
    if (state.news) UnhookWinEvent(state.news);
    g_watch = nullptr;
    EnterCriticalSection(&inbox.lock);
    inbox.over = true;
    inbox.watchWindow = nullptr;
    LeaveCriticalSection(&inbox.lock);
    SetEvent(inbox.wake);
    // The last keys' characters may still come: the hand-on waits for them.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (characters) UnhookWindowsHookEx(characters);
    CloseHandle(handOn.ready);
    CloseHandle(inbox.wake);
    DeleteCriticalSection(&inbox.lock);
    return ran;
}
