// The platform layer over Win32.  Values pass through unchanged: the engine's
// constants (platform/winconst.h) are the platform's own numbers.
//
// The engine was designed for a desktop where focus, active window, keyboard
// state and the cursor display count are one for everybody, and where
// hardware input can be switched off.  On Win32 these belong to each
// thread's input queue, so this layer keeps the player's thread attached to
// the input of the foreground thread (AttachThreadInput) and follows the
// foreground whenever it is asked about focus, keys, the active window or
// pumps messages.  The cursor hiding the player has done travels along.
//
// Win32 has no previous instance: every process registers its own class.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "platform/win32/kvguard/guard_record.h"
#include "platform/win32/kvhook/kvhook.h"

namespace {

HWND H(Hwnd window) { return reinterpret_cast<HWND>(window); }
Hwnd W(HWND window) { return reinterpret_cast<Hwnd>(window); }
HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// ---- text at the edge ------------------------------------------------------------
// The engine's text is UTF-8 or the system's 8-bit code page, as
// SysSetTextEncoding said; the system gets and gives it wide.
bool g_utf8Text = true;

std::wstring WideText(const char* text) {
    if (!text) return {};
    if (g_utf8Text) return WideFromUtf8(text);
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string EngineText(const wchar_t* text) {
    if (!text) return {};
    if (g_utf8Text) return Utf8FromWide(text);
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), n, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(n - 1));
    return narrow;
}

// Copies at most size-1 bytes and a NUL, never cutting a UTF-8 character.
int CopyText(const std::string& text, char* buffer, int size) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    if (g_utf8Text && n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// ---- the paced timer ------------------------------------------------------------
// SetTimer never ticks more often than about every 10 ms.  A paced timer is
// a waitable timer of high resolution, one per slot, that a thread of its
// own waits on; when one is due the thread posts kPacedTick to the window,
// and the window's trampoline hands it to the engine's procedure as the
// WM_TIMER of the timer's id.  Every setting has a serial number that its
// tick carries: a tick of a setting killed or replaced since it was posted
// is dropped, so the procedure gets one WM_TIMER per setting and none after
// a kill, in whichever message loop it arrives.
//
// Between the timer's moment and the procedure's WM_TIMER lie the thread's
// wake-up and the post (under Wine about 0.7 ms, 14% of a 5 ms pace).  The
// thread therefore aims that much early: it keeps a running mean of how late
// its ticks reach the procedure and subtracts it, so that the ticks arrive
// on time on average, without spinning.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
constexpr UINT kPacedTick = WM_APP + 0x2B1;
constexpr int kPacedSlots = 4;

struct PacedSlot {
    HWND window;         // null: the slot is free
    UINT id;
    std::uint64_t aim;   // SysClockMicros: when to post, the moment less the usual delay
    LPARAM serial;       // of the current setting
    bool waiting;        // not yet posted
    bool byThread;       // posted by the thread at its aim (not at once by the setting)
    HANDLE timer;
};
constexpr std::int64_t kMaxDelayMicros = 3000;
CRITICAL_SECTION g_pacedLock;
PacedSlot g_paced[kPacedSlots];
LPARAM g_pacedSerial;
std::int64_t g_pacedDelay;  // running mean of the delay from aim to procedure, microseconds
bool g_pacedReady;
bool g_finePacing;

// Waits `micros` on the slot's timer (relative time, 100 ns units).
void WaitOnSlot(PacedSlot& slot, std::uint64_t micros) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(micros * 10);
    SetWaitableTimer(slot.timer, &due, 0, nullptr, nullptr, FALSE);
}

// Posts the slot's tick when its aim has come, else waits again for the
// rest: a timer that signals a little early loses nothing.  Called with the
// lock.
void PostIfDue(PacedSlot& slot, bool byThread) {
    if (!slot.window || !slot.waiting) return;
    const std::uint64_t now = SysClockMicros();
    if (now < slot.aim) {
        WaitOnSlot(slot, slot.aim - now);
        return;
    }
    slot.waiting = false;
    slot.byThread = byThread;
    PostMessageA(slot.window, kPacedTick, slot.id, slot.serial);
}

DWORD WINAPI PacedThread(void*) {
    HANDLE timers[kPacedSlots];
    for (int i = 0; i < kPacedSlots; ++i) timers[i] = g_paced[i].timer;
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(kPacedSlots, timers, FALSE, INFINITE);
        if (woke >= WAIT_OBJECT_0 + kPacedSlots) return 1;
        EnterCriticalSection(&g_pacedLock);
        PostIfDue(g_paced[woke - WAIT_OBJECT_0], true);
        LeaveCriticalSection(&g_pacedLock);
    }
}

bool StartPacing() {
    if (g_pacedReady) return true;
    InitializeCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        slot.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
        // Without the high-resolution flag the timer follows the system's
        // timer resolution, which SysFinePacing raises.
        if (!slot.timer) slot.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (!slot.timer) return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, PacedThread, nullptr, 0, nullptr);
    if (!thread) return false;
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    CloseHandle(thread);
    g_pacedReady = true;
    return true;
}

// Frees the slots of (window, id), or of every id of the window when
// `everyId`.  Returns whether one was set.
bool KillPaced(HWND window, UINT id, bool everyId) {
    if (!g_pacedReady) return false;
    bool found = false;
    EnterCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        if (slot.window == window && (everyId || slot.id == id)) {
            CancelWaitableTimer(slot.timer);
            slot.window = nullptr;
            found = true;
        }
    }
    LeaveCriticalSection(&g_pacedLock);
    return found;
}

// Whether a posted kPacedTick is the tick of the timer's current setting;
// taking it frees the slot.
bool TakePacedTick(HWND window, WPARAM id, LPARAM serial) {
    bool current = false;
    EnterCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        if (slot.window == window && slot.id == id && slot.serial == serial && !slot.waiting) {
            slot.window = nullptr;
            current = true;
            if (slot.byThread) {
                const std::int64_t late = static_cast<std::int64_t>(SysClockMicros() - slot.aim);
                g_pacedDelay += (std::min(std::max(late, std::int64_t{0}), kMaxDelayMicros) - g_pacedDelay) / 8;
            }
        }
    }
    LeaveCriticalSection(&g_pacedLock);
    return current;
}

// ---- window procedures ------------------------------------------------------
// Each registered class gets a trampoline of its own that forwards to the
// engine's procedure, so no lookup is needed per message and no class or
// window extra bytes are used.
constexpr int kClassSlots = 8;
SysWndProc g_classProcs[kClassSlots];

template <int N>
LRESULT CALLBACK Trampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPacedTick && g_pacedReady) {
        if (!TakePacedTick(window, wParam, lParam)) return 0;  // killed or set again since
        message = WM_TIMER;
        lParam = 0;
    }
    return g_classProcs[N](W(window), message, wParam, lParam);
}

constexpr WNDPROC kTrampolines[kClassSlots] = {Trampoline<0>, Trampoline<1>, Trampoline<2>,
                                               Trampoline<3>, Trampoline<4>, Trampoline<5>,
                                               Trampoline<6>, Trampoline<7>};

// ---- the guard against a killed player ----------------------------------------
// kvguard.exe, beside korvel.exe, waits for the player's process to end.  The
// player keeps a GuardRecord of what it holds on the desktop (the input it
// shares, the keys it set down there, its change to the cursor display
// count, the clip) in memory shared with the guard; at its own end it marks
// the record ended.  A player that is killed cannot clean up: the guard
// then releases what the record names.  Started once, at the first thing
// worth guarding; without kvguard.exe the player plays unguarded.
GuardRecord g_unguarded;  // written to when there is no guard
GuardRecord* g_record = &g_unguarded;
bool g_guardStarted;

void MarkGuardEnded() { g_record->ended = 1; }

void StartGuard() {
    if (g_guardStarted) return;
    g_guardStarted = true;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    if (static_cast<std::size_t>(name - path) + sizeof "kvguard.exe" > sizeof path) return;
    std::strcpy(name, "kvguard.exe");

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, sizeof(GuardRecord),
                                        nullptr);
    if (!mapping) return;
    auto* record = static_cast<GuardRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(GuardRecord)));
    HANDLE self = nullptr;
    if (!record || !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        if (record) UnmapViewOfFile(record);
        CloseHandle(mapping);
        return;
    }
    // What the run found when it began (nothing is guarded before the
    // script's first step): the window in front and the viewer's clip.
    g_unguarded.front = reinterpret_cast<UINT_PTR>(GetForegroundWindow());
    GetClipCursor(&g_unguarded.clipBefore);
    std::memcpy(const_cast<GuardRecord*>(record), const_cast<const GuardRecord*>(&g_unguarded), sizeof *record);

    char commandLine[MAX_PATH + 64];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" %llx %llx", path,
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(self)),
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(mapping)));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION guard{};
    const bool started = CreateProcessA(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &guard);
    // The guard holds its own copies now; ours would only be inherited again.
    CloseHandle(self);
    CloseHandle(mapping);
    if (!started) {
        UnmapViewOfFile(record);
        return;
    }
    CloseHandle(guard.hThread);
    CloseHandle(guard.hProcess);
    g_record = record;
    std::atexit(MarkGuardEnded);  // a normal end: the run has released everything itself
}

// ---- programs that have stopped handling messages ------------------------------
// Calls that act on another thread's window (showing, activating, focusing
// it) wait for that thread.  Before one, the player makes one round trip
// with a bound: a program that does not answer within it is left alone.
constexpr UINT kHungWaitMs = 2000;

bool Responds(HWND window) {
    if (!window || !IsWindow(window) || GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        return true;
    DWORD_PTR result;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kHungWaitMs, &result) != 0;
}

// ---- following the foreground input ------------------------------------------
DWORD g_attachedThread;  // foreign thread whose input we share; 0: our own input
// A panel or message box of ours is open (or on its way to the front): the
// player stays on its own input, which that window is active on, even while
// another program is still in front.
int g_ownWindowInFront;
int g_cursorChange;      // the player's net ShowCursor change to the display count

// What the guard must know of the input we share.
void RecordSharedInput() {
    g_record->thread = g_attachedThread;
    g_record->cursorChange = g_attachedThread ? g_cursorChange : 0;
}

void ChangeCursorCount(int delta) {
    for (; delta > 0; --delta) ShowCursor(TRUE);
    for (; delta < 0; ++delta) ShowCursor(FALSE);
}

// Moves the player onto the input of another application's `thread`.  The
// cursor change is taken off the input we leave and put on the one we join,
// so that whoever is in front sees the player's hiding.  With our own window
// in front (a panel, a message box), or none at all, we stay where we are:
// our window is active on the input we share, and leaving it would take the
// activation away from it.
void ShareInputOf(DWORD thread) {
    const DWORD self = GetCurrentThreadId();
    if (g_ownWindowInFront || !thread || thread == self || thread == g_attachedThread) return;
    ChangeCursorCount(-g_cursorChange);
    if (g_attachedThread) AttachThreadInput(self, g_attachedThread, FALSE);
    g_attachedThread = 0;
    if (AttachThreadInput(self, thread, TRUE)) g_attachedThread = thread;
    ChangeCursorCount(g_cursorChange);
    for (int key = 0; key < 256; ++key) g_record->keys[key] = 0;  // attaching starts a clear key state
    RecordSharedInput();
}

// Back on the player's own input, taking the cursor change along: a window
// of ours (a message box) then gets the keyboard even while the program in
// front has stopped handling its messages.
void LeaveSharedInput() {
    if (!g_attachedThread) return;
    ChangeCursorCount(-g_cursorChange);
    AttachThreadInput(GetCurrentThreadId(), g_attachedThread, FALSE);
    g_attachedThread = 0;
    ChangeCursorCount(g_cursorChange);
    RecordSharedInput();
}

DWORD ThreadOf(HWND window) { return window ? GetWindowThreadProcessId(window, nullptr) : 0; }


// The focus the player gave a window whose program did not answer: it takes
// it once it runs again.  Until then its input names no focus of its own (or
// one it had before), and what the script types goes to this window.
HWND g_awaitedFocus;

// The foreground window.  A program brought to the front while it hangs has
// not activated its window yet: the foreground names none until it does, and
// the window awaiting the focus stands for it.
HWND Front() {
    const HWND front = GetForegroundWindow();
    if (g_awaitedFocus && (!IsWindow(g_awaitedFocus) || (front && ThreadOf(front) != ThreadOf(g_awaitedFocus))))
        g_awaitedFocus = nullptr;  // gone, or the foreground has moved on
    if (!front && g_awaitedFocus) return GetAncestor(g_awaitedFocus, GA_ROOT);
    return front;
}

void FollowForeground() { ShareInputOf(ThreadOf(Front())); }

// Over the bare desktop the cursor shows as the desktop's own input has it,
// whatever the player's input says.  With no other program's input to share
// (nothing in front, or a panel of ours that is closing), the player shares
// the desktop's, so that the cursor it hides stays hidden over the desktop
// too: parked before the first panel, and between two panels.
void ShareDesktopInputIfAlone() {
    if (g_attachedThread) return;
    const int ownWindow = g_ownWindowInFront;
    g_ownWindowInFront = 0;
    ShareInputOf(ThreadOf(GetDesktopWindow()));
    g_ownWindowInFront = ownWindow;
}

HWND FocusOfForeground() {
    const DWORD thread = ThreadOf(Front());
    if (!thread) return nullptr;  // nothing is active, so nothing has the focus
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const HWND focus = GetGUIThreadInfo(thread, &info) ? info.hwndFocus : GetFocus();
    // Attaching to an input without a focus lends it ours: that is no focus
    // of the program's own either.
    if (g_awaitedFocus && (!focus || ThreadOf(focus) != thread)) return g_awaitedFocus;
    return focus;
}

// ---- hardware input ------------------------------------------------------------
HHOOK g_keyboardLock;
HHOOK g_mouseLock;

LRESULT CALLBACK SwallowKeyboard(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) return 1;
    return CallNextHookEx(g_keyboardLock, code, wParam, lParam);
}

LRESULT CALLBACK SwallowMouse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) return 1;
    return CallNextHookEx(g_mouseLock, code, wParam, lParam);
}

// ---- the way out ------------------------------------------------------------------
// While the input is locked (hardware input off, or the panel hook in place),
// a watcher on top of the low-level keyboard hooks looks for the viewer's
// Escape pressed twice within a second.  It only watches: the hooks below
// it still swallow the keys.  A held Escape's repeats are not presses.
constexpr DWORD kWayOutMs = 1000;
// How long the end of a run waits for the release of the Escape that ended
// it, counted from that press: a viewer's key press is far shorter.
constexpr DWORD kReleaseWaitMs = 1500;
SysWayOutHandler g_wayOut;
HHOOK g_wayOutWatch;
bool g_panelHook;       // kvhook's hook is installed
bool g_escapeDown;      // the last real Escape seen went down, not up
bool g_firstEscape;     // one press seen, at g_firstEscapeTime
DWORD g_firstEscapeTime;

bool g_releasePending;  // the way out was taken on an Escape that is still down
DWORD g_wayOutTime;     // when it was taken

bool Locked() { return g_keyboardLock || g_panelHook; }

// At the player's exit: the viewer may still hold the Escape that ended the
// run; its release is let go of here rather than reaching the program in
// front, waiting for it at most kReleaseWaitMs from the press (and a
// moment at least, for a release that is on its way).
void AwaitEscapeRelease() {
    const DWORD start = GetTickCount();
    const DWORD held = start - g_wayOutTime;
    const DWORD bound = held < kReleaseWaitMs ? std::max<DWORD>(kReleaseWaitMs - held, 100) : 100;
    MSG msg;
    while (g_releasePending && GetTickCount() - start < bound) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // lets the hook be called
    }
}

LRESULT CALLBACK WatchForWayOut(int code, WPARAM wParam, LPARAM lParam) {
    bool taken = false;
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (key->vkCode == VK_ESCAPE && !(key->flags & LLKHF_INJECTED)) {
            if (key->flags & LLKHF_UP) {
                g_escapeDown = false;
                // The release of the Escape that ended the run belongs to it,
                // even when the input is already unlocked.
                if (g_releasePending) {
                    g_releasePending = false;
                    return 1;
                }
            } else {
                const bool repeat = g_escapeDown;
                g_escapeDown = true;
                if (!repeat && Locked()) {
                    const DWORD now = GetTickCount();
                    taken = g_firstEscape && now - g_firstEscapeTime <= kWayOutMs;
                    g_firstEscape = !taken;
                    g_firstEscapeTime = now;
                    g_releasePending = taken;
                    if (taken) g_wayOutTime = now;
                    static bool awaiting;
                    if (taken && !awaiting) awaiting = std::atexit(AwaitEscapeRelease) == 0;
                }
            }
        }
    }
    const LRESULT result = CallNextHookEx(g_wayOutWatch, code, wParam, lParam);
    if (taken && g_wayOut) g_wayOut();
    return result;
}

// Puts the watcher on top of the hooks (the last installed is asked first),
// or removes it when nothing is locked.  A first press is kept while the
// input is briefly unlocked (a panel's opening and closing hand the lock
// from the hardware to the panel's hook and back, with the messages let
// through in between): a second press within the second still ends the run.
// The watcher stays while an Escape it saw go down is still down, so that
// it sees the release: a press after it is a press, not a repeat.  Coming
// back, it takes the Escape's state from the keyboard (a press made while
// it was away went through, so the system's state knows of it).
// `hookAdded`: a hook went on above the watcher, which must go back on top.
// Otherwise a watcher that is still wanted stays as it is: a call to it on
// its way (the release of the Escape that ended the run, when the run's end
// unlocks) would be lost with its hook and the key let through.
void WatchForWayOutIfLocked(bool hookAdded = true) {
    const bool wanted = g_wayOut && (Locked() || g_releasePending || g_escapeDown);
    if (g_wayOutWatch && wanted && !hookAdded) return;
    const bool wasWatching = g_wayOutWatch != nullptr;
    if (g_wayOutWatch) UnhookWindowsHookEx(g_wayOutWatch);
    g_wayOutWatch = nullptr;
    if (!wanted) return;
    if (!wasWatching) g_escapeDown = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
    g_wayOutWatch = SetWindowsHookExA(WH_KEYBOARD_LL, WatchForWayOut, Module(), 0);
}

// ---- messages ------------------------------------------------------------------
void ToSys(const MSG& from, SysMsg* to) {
    to->hwnd = W(from.hwnd);
    to->message = from.message;
    to->wParam = from.wParam;
    to->lParam = from.lParam;
}

MSG FromSys(const SysMsg* from) {
    MSG msg{};
    msg.hwnd = H(from->hwnd);
    msg.message = from->message;
    msg.wParam = from->wParam;
    msg.lParam = from->lParam;
    msg.time = static_cast<DWORD>(GetMessageTime());
    const DWORD pos = GetMessagePos();
    msg.pt.x = static_cast<short>(LOWORD(pos));
    msg.pt.y = static_cast<short>(HIWORD(pos));
    return msg;
}

// ---- yielding -------------------------------------------------------------------
// PeekMessage on the cooperative platform lets the other applications run
// until they have handled what the player posted to them; the engine relies
// on that (a key must be translated while the posted Shift is still set, and
// characters must arrive in order).  Here the player posts its mark after
// the messages to each thread it has posted to since the last yield, and
// waits until that thread takes the mark from its queue (kvhook's MarkTaken,
// a WH_GETMESSAGE hook on the thread, reports it): by then the thread has
// handled everything posted before it, and a key it translated has put its
// character in the queue ahead of anything the player posts next.
//
// WM_NULL round trips do not tell this: a receiver answers every sent
// message that is waiting before it takes its next posted one, so quick
// round trips all come back at once (at a 1 ms pace notepad under Wine took
// a blank after the next letter, and a Shift letter after the Shift was
// released).  They remain the fallback where the hook cannot be set (one
// round trip more than the messages posted).
struct PendingPosts {
    HWND window;   // the latest window of the thread posted to
    DWORD thread;
    int count;
};
constexpr int kPendingThreads = 8;
constexpr UINT kRoundTripTimeoutMs = 250;  // a busy receiver is not waited for longer
PendingPosts g_pending[kPendingThreads];
int g_pendingThreads;

void NotePost(HWND window) {
    const DWORD thread = ThreadOf(window);
    if (!thread || thread == GetCurrentThreadId()) return;  // our own pump handles those
    for (int i = 0; i < g_pendingThreads; ++i) {
        if (g_pending[i].thread == thread) {
            g_pending[i].window = window;
            ++g_pending[i].count;
            return;
        }
    }
    if (g_pendingThreads == kPendingThreads) {
        ++g_pending[kPendingThreads - 1].count;  // rare; an extra round trip is harmless
        return;
    }
    g_pending[g_pendingThreads++] = PendingPosts{window, thread, 1};
}

struct MarkHook {
    DWORD thread;
    HHOOK hook;  // null: it could not be set, round trips instead
};
constexpr int kMarkHooks = 32;
MarkHook g_markHooks[kMarkHooks];
int g_markHookCount;
HANDLE g_markEvent;
volatile LONG* g_markTaken;  // the serial of the last mark taken, written by the hook
LONG g_markSerial;

bool StartMarks() {
    static bool tried, ready;
    if (tried) return ready;
    tried = true;
    wchar_t name[64];
    wsprintfW(name, L"%s%lu", KVMARK_NAME, static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    if (!mapping) return false;
    g_markTaken = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    lstrcatW(name, L".set");
    g_markEvent = CreateEventW(nullptr, FALSE, FALSE, name);
    ready = g_markTaken && g_markEvent;
    return ready;
}

// The mark hook on `thread`, set at the first yield to it.
HHOOK MarkHookOf(DWORD thread) {
    for (int i = 0; i < g_markHookCount; ++i)
        if (g_markHooks[i].thread == thread) return g_markHooks[i].hook;
    HHOOK hook = nullptr;
    HMODULE library = GetModuleHandleA("kvhook.dll");
    auto proc = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "MarkTaken"))) : nullptr;
    if (proc && StartMarks()) hook = SetWindowsHookExW(WH_GETMESSAGE, proc, library, thread);
    if (g_markHookCount == kMarkHooks) {  // rare: forget the oldest
        if (g_markHooks[0].hook) UnhookWindowsHookEx(g_markHooks[0].hook);
        std::memmove(g_markHooks, g_markHooks + 1, sizeof g_markHooks - sizeof g_markHooks[0]);
        --g_markHookCount;
    }
    g_markHooks[g_markHookCount++] = MarkHook{thread, hook};
    return hook;
}

// Whether the mark of `serial` (or a later one) has been taken: marks to one
// thread are taken in the order they were posted.
bool MarkTakenSince(LONG serial) { return *g_markTaken - serial >= 0; }

// Waits until the thread has taken the mark of `serial`; a receiver that
// takes no mark for 250 ms is not waited for longer.  Messages sent to us
// meanwhile are handled.
void WaitForSerial(LONG serial) {
    DWORD start = GetTickCount();
    LONG seen = *g_markTaken;
    while (!MarkTakenSince(serial)) {
        if (*g_markTaken != seen) {  // it is taking the marks before: still busy, not hung
            seen = *g_markTaken;
            start = GetTickCount();
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= kRoundTripTimeoutMs) break;
        if (MsgWaitForMultipleObjects(1, &g_markEvent, FALSE, kRoundTripTimeoutMs - waited,
                                      QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG sent;
            PeekMessageA(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

// Posts the mark to `window`; its serial, or 0 when no mark could be posted.
LONG PostMark(HWND window) {
    const LONG serial = ++g_markSerial & 0x7FFFFFFF;
    const LPARAM mark = static_cast<LPARAM>((static_cast<unsigned long long>(GetCurrentProcessId()) << 32) |
                                            static_cast<unsigned long>(serial));
    return PostMessageA(window, WM_NULL, KVMARK_WPARAM, mark) ? serial : 0;
}

// Posts the mark to `window` and waits until its thread has taken it; false
// when no mark could be posted.
bool WaitForMark(HWND window) {
    const LONG serial = PostMark(window);
    if (!serial) return false;
    WaitForSerial(serial);
    return true;
}

// Posting ahead: the engine says when the posts up to the next yield
// continue a run of plain characters into one window (SysPostAhead).  Such
// posts are not waited for; every kMarkEvery-th of them is followed by a
// mark (a mark costs the receiver a little: most of the time between
// characters is the receiver's), and while the receiver has taken all but
// the last kAheadMarks marks the run goes on.  When it falls further
// behind, the yield waits until it has taken the earlier ones, so that it
// never runs dry while the run goes on (a target with an empty queue
// repaints between characters).  Every other yield, and
// SysPostAhead(false), first waits until the receiver has taken every post
// left pending, behind a mark of its own where the last posts have none.
constexpr int kMarkEvery = 4;
constexpr LONG kAheadMarks = 4;  // a lead of at most 19 characters
bool g_postAhead;        // the posts since the last yield may go ahead
DWORD g_aheadThread;     // the thread with posts left pending, 0 for none
HWND g_aheadWindow;      // the window of the last of them
LONG g_aheadSerial;      // the last mark posted after them, 0 for none yet
int g_aheadUnmarked;     // posts after that mark

void WaitForPostsAhead() {
    if (!g_aheadThread) return;
    g_aheadThread = 0;
    if (g_aheadUnmarked) {
        g_aheadUnmarked = 0;
        if (!IsHungAppWindow(g_aheadWindow))
            if (const LONG serial = PostMark(g_aheadWindow)) g_aheadSerial = serial;
    }
    if (g_aheadSerial) WaitForSerial(g_aheadSerial);
}

// The yield of a post ahead; false when the receiver must be waited for as always.
bool YieldAhead(const PendingPosts& posts) {
    if (g_aheadThread && g_aheadThread != posts.thread) WaitForPostsAhead();
    if (IsHungAppWindow(posts.window) || !MarkHookOf(posts.thread)) return false;
    if (!g_aheadThread) {
        g_aheadThread = posts.thread;
        g_aheadSerial = 0;
        g_aheadUnmarked = 0;
    }
    g_aheadWindow = posts.window;
    if (++g_aheadUnmarked < kMarkEvery) return true;
    const LONG serial = PostMark(posts.window);
    if (!serial) return true;  // the next yield tries again; a drain waits for the window to go
    g_aheadUnmarked = 0;
    g_aheadSerial = serial;
    if (!MarkTakenSince(serial - kAheadMarks)) WaitForSerial(serial - kAheadMarks);  // it falls behind
    return true;
}

void YieldToOthers() {
    // Waits dispatch messages sent to us, which may post again: work on a copy.
    PendingPosts pending[kPendingThreads];
    const int threads = g_pendingThreads;
    std::memcpy(pending, g_pending, sizeof pending);
    g_pendingThreads = 0;
    const bool ahead = g_postAhead && threads == 1;
    g_postAhead = false;
    if (ahead && YieldAhead(pending[0])) return;
    WaitForPostsAhead();
    for (int i = 0; i < threads; ++i) {
        if (IsHungAppWindow(pending[i].window)) continue;
        if (MarkHookOf(pending[i].thread) && WaitForMark(pending[i].window)) continue;
        for (int trip = 0; trip <= pending[i].count; ++trip) {
            DWORD_PTR result;
            if (!SendMessageTimeoutA(pending[i].window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                     kRoundTripTimeoutMs, &result))
                break;
        }
    }
    // Nothing posted: give the time away briefly instead of spinning, but wake
    // at once for a message of our own.
    if (threads == 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
}

}  // namespace

// ---- windows, messages and timers ----------------------------------------------

bool SysRegisterClass(const char* className, unsigned classStyle, SysWndProc proc, int iconId) {
    int slot = 0;
    while (slot < kClassSlots && g_classProcs[slot] && g_classProcs[slot] != proc) ++slot;
    if (slot == kClassSlots || !proc) return false;
    const bool fresh = !g_classProcs[slot];
    g_classProcs[slot] = proc;

    // A wide class: its windows get their messages wide, as the wide
    // default procedure (SysDefWindowProc) reads them.
    const std::wstring wideClass = WideText(className);
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = kTrampolines[slot];
    wc.hInstance = Module();
    wc.hIcon = LoadIconW(Module(), MAKEINTRESOURCEW(iconId));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = wideClass.c_str();
    if (RegisterClassW(&wc)) return true;
    if (fresh) g_classProcs[slot] = nullptr;
    return false;
}

Hwnd SysCreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y,
                     int width, int height) {
    const std::wstring wideClass = WideText(className), wideTitle = WideText(title);
    return W(CreateWindowExW(0, wideClass.c_str(), title ? wideTitle.c_str() : nullptr, style, x, y, width,
                             height, nullptr, nullptr, Module(), nullptr));
}

bool SysDestroyWindow(Hwnd window) {
    KillPaced(H(window), 0, true);
    return DestroyWindow(H(window));
}
bool SysShowWindow(Hwnd window, int showCommand) {
    if (!Responds(H(window))) return false;
    return ShowWindow(H(window), showCommand);
}
void SysUpdateWindow(Hwnd window) { UpdateWindow(H(window)); }
bool SysIsWindow(Hwnd window) { return window && IsWindow(H(window)); }

LResult SysDefWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return DefWindowProcW(H(window), message, wParam, lParam);
}

void SysValidatePaint(Hwnd window) {
    PAINTSTRUCT paint;
    BeginPaint(H(window), &paint);
    EndPaint(H(window), &paint);
}

int SysGetMessage(SysMsg* msg) {
    MSG m;
    const BOOL result = GetMessageW(&m, nullptr, 0, 0);
    if (result >= 0) ToSys(m, msg);  // also WM_QUIT, which carries the exit code
    FollowForeground();
    return result;
}

bool SysPeekMessage(SysMsg* msg) {
    FollowForeground();
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ToSys(m, msg);
        return true;
    }
    YieldToOthers();
    return false;
}

void SysTranslateMessage(const SysMsg* msg) {
    const MSG m = FromSys(msg);
    TranslateMessage(&m);
}

LResult SysDispatchMessage(const SysMsg* msg) {
    const MSG m = FromSys(msg);
    return DispatchMessageW(&m);
}

// A program in a menu (or moving or sizing a window) handles a posted
// WM_DESTROY only once that mode has ended, which it may never do by
// itself.  A close posted to it ends the mode first, as a cancel of the
// system would.  (A modal dialog's loop hands the close on by itself.)
static void EndModeBeforeClose(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ThreadOf(window);
    if (!thread || thread == GetCurrentThreadId() || !GetGUIThreadInfo(thread, &info)) return;
    if (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))
        PostMessageA(info.hwndMenuOwner ? info.hwndMenuOwner : window, WM_CANCELMODE, 0, 0);
    if ((info.flags & GUI_INMOVESIZE) && info.hwndMoveSize) PostMessageA(info.hwndMoveSize, WM_CANCELMODE, 0, 0);
}

bool SysPostMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    if (message == WM_DESTROY) EndModeBeforeClose(H(window));
    if (!PostMessageA(H(window), message, wParam, lParam)) return false;
    NotePost(H(window));
    return true;
}

bool SysPostUnicodeChar(Hwnd window, std::uint32_t character, LParam lParam) {
    bool posted;
    if (character <= 0xFFFF) {
        posted = PostMessageW(H(window), WM_CHAR, character, lParam);
    } else {
        const std::uint32_t v = character - 0x10000;
        posted = PostMessageW(H(window), WM_CHAR, 0xD800 + (v >> 10), lParam) &&
                 PostMessageW(H(window), WM_CHAR, 0xDC00 + (v & 0x3FF), lParam);
    }
    if (posted) NotePost(H(window));
    return posted;
}

// KORVEL_POST_AHEAD=0 in the environment keeps the full wait after every
// post (to compare, or for a target that would need it).
void SysPostAhead(bool ahead) {
    static const bool allowed = [] {
        char value[4];
        const DWORD n = GetEnvironmentVariableA("KORVEL_POST_AHEAD", value, sizeof value);
        return !(n == 1 && value[0] == '0');
    }();
    if (!ahead) WaitForPostsAhead();
    g_postAhead = ahead && allowed;
}

void SysPostQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

void SysSetTextEncoding(bool utf8) { g_utf8Text = utf8; }

bool SysSetTimer(Hwnd window, unsigned id, unsigned milliseconds) {
    return SetTimer(H(window), id, milliseconds, nullptr) != 0;
}

bool SysKillTimer(Hwnd window, unsigned id) {
    const bool paced = KillPaced(H(window), id, false);
    return KillTimer(H(window), id) || paced;
}

std::uint64_t SysClockMicros() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const std::uint64_t c = static_cast<std::uint64_t>(count.QuadPart);
    const std::uint64_t f = static_cast<std::uint64_t>(frequency);
    return c / f * 1'000'000 + c % f * 1'000'000 / f;
}

bool SysSetPacedTimer(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t fromMicros) {
    HWND w = H(window);
    if (!IsWindow(w) || GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return false;
    if (!StartPacing()) return false;
    EnterCriticalSection(&g_pacedLock);
    PacedSlot* slot = nullptr;
    for (PacedSlot& s : g_paced)
        if (s.window == w && s.id == id) slot = &s;
    for (PacedSlot& s : g_paced)
        if (!slot && !s.window) slot = &s;
    if (slot) {
        slot->window = w;
        slot->id = id;
        const std::uint64_t due = fromMicros + std::uint64_t{milliseconds ? milliseconds : 1u} * 1000;
        slot->aim = due - std::min<std::uint64_t>(due, static_cast<std::uint64_t>(g_pacedDelay));
        slot->serial = ++g_pacedSerial;
        slot->waiting = true;
        PostIfDue(*slot, false);  // posts at once when the moment has passed
    }
    LeaveCriticalSection(&g_pacedLock);
    return slot != nullptr;
}

void SysFinePacing(bool on) {
    if (on == g_finePacing) return;
    if (on ? timeBeginPeriod(1) == TIMERR_NOERROR : timeEndPeriod(1) == TIMERR_NOERROR) g_finePacing = on;
}

int SysMessageBox(Hwnd owner, const char* text, const char* caption, unsigned flags) {
    LeaveSharedInput();
    ++g_ownWindowInFront;
    const std::wstring wideText = WideText(text), wideCaption = WideText(caption);
    const int result = MessageBoxW(H(owner), wideText.c_str(), caption ? wideCaption.c_str() : nullptr, flags);
    --g_ownWindowInFront;
    return result;
}

// ---- resources and the system ---------------------------------------------------

int SysLoadString(int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return LoadStringA(Module(), static_cast<UINT>(id), buffer, size);
}

int SysGetSystemMetrics(int index) { return GetSystemMetrics(index); }

int SysGetDisplayCaps(int index) {
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return value;
}

// The player's change of directory changes the current directory of the
// drive the path names, not the current drive.  Win32 has one current
// directory and keeps the other drives' in the "=X:" environment variables,
// which drive-relative names ("D:notes.txt") use.
bool SysChangeDirectory(const char* path) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    wchar_t current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    const bool otherDrive = length >= 2 && length < MAX_PATH && current[1] == L':' && path[0] != '\0' &&
                            path[1] == ':' && upper(path[0]) != upper(static_cast<char>(current[0]));
    if (!SetCurrentDirectoryW(WideText(path).c_str())) return false;
    if (!otherDrive) return true;
    wchar_t entered[MAX_PATH];
    if (GetCurrentDirectoryW(MAX_PATH, entered) < MAX_PATH) {
        const char name[] = {'=', upper(path[0]), ':', '\0'};
        SetEnvironmentVariableW(WideText(name).c_str(), entered);
    }
    SetCurrentDirectoryW(current);
    return true;
}

namespace {
void WriteStd(DWORD which, const char* text) {
    HANDLE stream = GetStdHandle(which);
    if (!stream || stream == INVALID_HANDLE_VALUE || !text) return;
    DWORD written = 0;
    DWORD mode = 0;
    const std::wstring wide = WideText(text);
    if (GetConsoleMode(stream, &mode)) {
        WriteConsoleW(stream, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A pipe or a file (a terminal under Wine is one) gets UTF-8.
    const std::string utf8 = Utf8FromWide(wide.c_str());
    WriteFile(stream, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}
}  // namespace

void SysWriteStdErr(const char* text) { WriteStd(STD_ERROR_HANDLE, text); }

void SysWriteStdOut(const char* text) { WriteStd(STD_OUTPUT_HANDLE, text); }

// ---- input ------------------------------------------------------------------------

Hwnd SysGetFocus() {
    FollowForeground();
    return W(FocusOfForeground());
}

void SysGetKeyboardState(std::uint8_t state[256]) {
    FollowForeground();
    GetKeyboardState(state);
}

void SysSetKeyboardState(const std::uint8_t state[256]) {
    FollowForeground();
    StartGuard();
    BYTE copy[256];
    std::memcpy(copy, state, sizeof copy);
    SetKeyboardState(copy);
    if (g_attachedThread)
        for (int key = 0; key < 256; ++key) g_record->keys[key] = copy[key] & 0x80;
}

std::uint32_t SysOemKeyScan(unsigned char character) { return OemKeyScan(character); }

void SysEnableHardwareInput(bool enable) {
    if (enable) {
        if (g_keyboardLock) UnhookWindowsHookEx(g_keyboardLock);
        if (g_mouseLock) UnhookWindowsHookEx(g_mouseLock);
        g_keyboardLock = nullptr;
        g_mouseLock = nullptr;
        WatchForWayOutIfLocked(false);
        return;
    }
    StartGuard();
    if (!g_keyboardLock) g_keyboardLock = SetWindowsHookExA(WH_KEYBOARD_LL, SwallowKeyboard, Module(), 0);
    if (!g_mouseLock) g_mouseLock = SetWindowsHookExA(WH_MOUSE_LL, SwallowMouse, Module(), 0);
    WatchForWayOutIfLocked();
}

void SysSetWayOut(SysWayOutHandler handler) {
    g_wayOut = handler;
    WatchForWayOutIfLocked();
}

// The count is that of the input in front, which the player shares; each
// call moves it by exactly one.  (Should the foreground change between two
// calls, the count of the new input shows, the player's change included.)
int SysShowCursor(bool show) {
    FollowForeground();
    if (!show) ShareDesktopInputIfAlone();
    if (!show) StartGuard();
    g_cursorChange += show ? 1 : -1;
    RecordSharedInput();
    return ShowCursor(show);
}

void SysGetCursorPos(SysPoint* point) {
    POINT p{};
    GetCursorPos(&p);
    point->x = p.x;
    point->y = p.y;
}

// Wine moves the real pointer only when its own record of the position
// changes, and that record can be stale (the pointer moved without it
// noticing).  When the record already names the target, a step beside it
// first makes the pointer land there; otherwise one move does, so that a
// window holding the mouse sees no extra move one pixel off.
void SysSetCursorPos(int x, int y) {
    POINT now{};
    if (GetCursorPos(&now) && now.x == x && now.y == y) {
        RECT clip{};
        GetClipCursor(&clip);
        SetCursorPos(x - 1 >= clip.left ? x - 1 : x + 1, y);
    }
    SetCursorPos(x, y);
}

void SysClipCursor(const SysRect* rect) {
    g_record->clipTouched = 1;
    if (!rect) {
        ClipCursor(nullptr);
        g_record->clipped = 0;
        return;
    }
    StartGuard();
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    g_record->clipped = 1;
    ClipCursor(&r);
}

void SysGetClipCursor(SysRect* rect) {
    RECT r{};
    GetClipCursor(&r);
    *rect = {r.left, r.top, r.right, r.bottom};
}

Hwnd SysWindowFromPoint(SysPoint point) { return W(WindowFromPoint(POINT{point.x, point.y})); }

// ---- other applications -------------------------------------------------------------

// WinExec's wait for the new program's first input idle, without
// WaitForInputIdle, which under Wine keeps one handle of the caller's for
// every call: until the program shows a top-level window that answers a
// message (it has come to read its messages, its window shown and active),
// until it ends, or 5 s at most.  Sent messages, the low-level hooks' calls
// among them, are handled meanwhile, so the input lock and the way out keep
// working.
constexpr DWORD kLaunchIdleMs = 5000;

struct OwnedWindow {
    DWORD process;
    HWND found;
};

static BOOL CALLBACK FindShownWindowOf(HWND window, LPARAM lParam) {
    auto* owned = reinterpret_cast<OwnedWindow*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != owned->process || !IsWindowVisible(window)) return TRUE;
    owned->found = window;
    return FALSE;
}

static void AwaitInputIdle(HANDLE process, DWORD processId) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kLaunchIdleMs) {
        OwnedWindow owned{processId, nullptr};
        EnumWindows(FindShownWindowOf, reinterpret_cast<LPARAM>(&owned));
        if (owned.found) {
            Responds(owned.found);
            return;
        }
        if (MsgWaitForMultipleObjects(1, &process, FALSE, 10, QS_SENDMESSAGE) == WAIT_OBJECT_0) return;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// WinExec with its results and its wait, in a way that frees what it takes:
// a demonstration that loops for days must not grow.  Both handles of the
// new process are closed once the wait is over.
// The process the last launch started, for the check of whose window came.
DWORD LastLaunchedProcess = 0;

unsigned SysWinExec(const char* commandLine, int showCommand) {
    // The launch waits for the new program's window to become active.
    AllowSetForegroundWindow(ASFW_ANY);
    std::wstring line = WideText(commandLine);  // CreateProcess may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    const DWORD error = started ? 0 : GetLastError();
    if (!started) {
        // WinExec's answers: 0 out of resources, else an error code of 32 or less.
        if (error == ERROR_BAD_EXE_FORMAT) return ERROR_BAD_FORMAT;
        return error <= 32 ? error : 0;
    }
    CloseHandle(process.hThread);
    LastLaunchedProcess = process.dwProcessId;
    AwaitInputIdle(process.hProcess, process.dwProcessId);
    CloseHandle(process.hProcess);
    return 33;
}

Hwnd SysGetActiveWindow() {
    FollowForeground();
    return W(Front());
}

Hwnd SysSetActiveWindow(Hwnd window) {
    const HWND previous = Front();
    HWND target = H(window);
    if (!IsWindow(target) || !Responds(target)) return W(previous);
    SetForegroundWindow(target);
    ShareInputOf(ThreadOf(target));
    SetActiveWindow(target);
    return W(previous);
}

Hwnd SysSetFocus(Hwnd window) {
    FollowForeground();
    const HWND previous = FocusOfForeground();
    HWND target = H(window);
    if (!target) {
        SetFocus(nullptr);
        return W(previous);
    }
    if (!IsWindow(target)) return W(previous);
    const HWND top = GetAncestor(target, GA_ROOT);
    if (!Responds(target)) {
        // Its program does not answer: focusing would wait for it.  From our
        // own input, bringing it to the front only notifies it, and it
        // activates itself once it runs again; the script's keys go to the
        // window meanwhile (they wait in its queue).
        if (g_ownWindowInFront) return W(previous);
        LeaveSharedInput();
        if (top && top != GetForegroundWindow()) SetForegroundWindow(top);
        g_awaitedFocus = target;
        return W(previous);
    }
    g_awaitedFocus = nullptr;
    if (top && top != GetForegroundWindow()) SetForegroundWindow(top);
    ShareInputOf(ThreadOf(target));
    SetFocus(target);
    return W(previous);
}

Hwnd SysFindWindow(const char* title) {
    const std::wstring wide = WideText(title);
    return W(FindWindowW(nullptr, title ? wide.c_str() : nullptr));
}
bool SysWindowResponds(Hwnd window) { return Responds(H(window)); }
Hwnd SysGetParent(Hwnd window) { return W(GetParent(H(window))); }

// The window's process is the one the last launch started or descends from
// it: a launcher's program (write.exe starts wordpad.exe) or the console host
// that a console program's window belongs to (started by that program, under
// Wine and on Windows alike).  Ancestors are followed through the system's
// list of processes, which keeps a parent's id after the parent has ended.
bool SysWindowOfLastLaunch(Hwnd window) {
    DWORD process = 0;
    if (!LastLaunchedProcess || !window || !GetWindowThreadProcessId(H(window), &process) || !process) return false;
    if (process == LastLaunchedProcess) return true;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    struct Link {
        DWORD child, parent;
    };
    Link links[4096];
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && count < 4096; more = Process32NextW(snapshot, &entry))
        links[count++] = {entry.th32ProcessID, entry.th32ParentProcessID};
    CloseHandle(snapshot);
    // A few generations at most; a circle of reused ids ends there too.
    for (int generation = 0; generation < 8; ++generation) {
        DWORD parent = 0;
        for (int i = 0; i < count; ++i)
            if (links[i].child == process) parent = links[i].parent;
        if (!parent || parent == process || parent == GetCurrentProcessId()) return false;
        if (parent == LastLaunchedProcess) return true;
        process = parent;
    }
    return false;
}

int SysGetWindowTitle(Hwnd window, char* buffer, int size, bool utf8) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    wchar_t title[512];
    // A hung program's window answers from the title the system keeps.
    if (InternalGetWindowText(H(window), title, 512) <= 0) return 0;
    const int length = WideCharToMultiByte(utf8 ? CP_UTF8 : CP_ACP, 0, title, -1, buffer, size, nullptr, nullptr);
    if (length <= 0) {
        buffer[size - 1] = '\0';  // cut: the longest title that fits is no match either
        return static_cast<int>(std::strlen(buffer));
    }
    return length - 1;
}

int SysGetWindowModuleFileName(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    DWORD process = 0;
    if (!window || !GetWindowThreadProcessId(H(window), &process) || !process) return 0;
    char name[MAX_PATH * 4];
    DWORD length = sizeof name;
    bool found = false;
    if (process == GetCurrentProcessId()) {
        length = GetModuleFileNameA(nullptr, name, sizeof name);
        found = length > 0 && length < sizeof name;
    } else if (HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {
        found = QueryFullProcessImageNameA(handle, 0, name, &length);
        CloseHandle(handle);
    }
    if (!found) return 0;
    const int copied = length < static_cast<DWORD>(size) ? static_cast<int>(length) : size - 1;
    std::memcpy(buffer, name, static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

// ---- geometry --------------------------------------------------------------------------

bool SysGetClientRect(Hwnd window, SysRect* rect) {
    RECT r{};
    const bool ok = GetClientRect(H(window), &r);
    *rect = SysRect{r.left, r.top, r.right, r.bottom};
    return ok;
}

bool SysGetWindowRect(Hwnd window, SysRect* rect) {
    RECT r{};
    const bool ok = GetWindowRect(H(window), &r);
    *rect = SysRect{r.left, r.top, r.right, r.bottom};
    return ok;
}

void SysClientToScreen(Hwnd window, SysPoint* point) {
    POINT p{point->x, point->y};
    ClientToScreen(H(window), &p);
    point->x = p.x;
    point->y = p.y;
}

void SysScreenToClient(Hwnd window, SysPoint* point) {
    POINT p{point->x, point->y};
    ScreenToClient(H(window), &p);
    point->x = p.x;
    point->y = p.y;
}

// ---- the companion hook library ---------------------------------------------------------

void SysHookInput(Hwnd window) {
    HookInput(H(window));
    g_panelHook = true;
    WatchForWayOutIfLocked();
}

void SysUnhookInput() {
    UnhookInput();
    g_panelHook = false;
    WatchForWayOutIfLocked(false);
}

// ---- dialogs and their controls -------------------------------------------------------------

namespace {

constexpr UINT kFramePainted = WM_APP + 0x4B1;
constexpr UINT kTakeForeground = WM_APP + 0x4B2;
constexpr UINT kPanelShown = WM_APP + 0x4B3;

// A panel reaches the screen whole.  Painted where the viewer sees it, it
// would show unpainted, then in parts: each control paints in turn, and
// Wine puts what has been painted so far on the screen whenever the player
// waits.  So the panel is made a layered window, which stays off the screen
// until its attributes are set: it paints there completely, its picture is
// kept, and only then is it shown.  Shown, it is painted again; that paint
// starts from the kept picture, so that the screen shows the whole panel
// from its first frame on.
HWND g_pictureOf;
HDC g_picture;
HBITMAP g_pictureBits;
HGDIOBJ g_pictureKept;

void DropPanelPicture() {
    if (!g_pictureOf) return;
    SelectObject(g_picture, g_pictureKept);
    DeleteObject(g_pictureBits);
    DeleteDC(g_picture);
    g_pictureOf = nullptr;
}

void ShowPanelWhole(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
    DropPanelPicture();
    RECT r{};
    GetWindowRect(dialog, &r);
    if (const HDC window = GetWindowDC(dialog)) {
        g_picture = CreateCompatibleDC(window);
        g_pictureBits = CreateCompatibleBitmap(window, r.right - r.left, r.bottom - r.top);
        if (g_picture && g_pictureBits) {
            g_pictureKept = SelectObject(g_picture, g_pictureBits);
            BitBlt(g_picture, 0, 0, r.right - r.left, r.bottom - r.top, window, 0, 0, SRCCOPY);
            g_pictureOf = dialog;
        } else {
            if (g_pictureBits) DeleteObject(g_pictureBits);
            if (g_picture) DeleteDC(g_picture);
        }
        ReleaseDC(dialog, window);
    }
    SetLayeredWindowAttributes(dialog, 0, 255, LWA_ALPHA);
}

// The first erase of the panel once it is shown paints the kept picture over
// the whole client area, the controls' places included.
bool ErasePanelFromPicture(HWND dialog, HDC dc) {
    if (dialog != g_pictureOf) return false;
    RECT r{}, client{};
    GetWindowRect(dialog, &r);
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    BitBlt(dc, 0, 0, client.right, client.bottom, g_picture, origin.x - r.left, origin.y - r.top, SRCCOPY);
    DropPanelPicture();
    return true;
}

// One procedure for every dialog: the engine's procedure arrives with
// WM_INITDIALOG and is kept in the dialog's user slot.  Messages before it
// get the default handling.
INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto proc = reinterpret_cast<SysDlgProc>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(proc));
        SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYERED);
        return proc(W(dialog), message, wParam, 0);
    }
    const auto proc = reinterpret_cast<SysDlgProc>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!proc) return FALSE;
    if (message == WM_NCPAINT) {
        // The procedure hears of the frame's paint once the paint is over,
        // from the dialog's own loop: a procedure that lets messages through
        // here (the text panel shows the cursor, which pumps) would make the
        // window lose the first paints of its frame and controls while it is
        // being put on the screen.
        DefWindowProcW(dialog, message, wParam, lParam);
        PostMessageA(dialog, kFramePainted, 0, 0);
        return TRUE;
    }
    if (message == kFramePainted) return proc(W(dialog), WM_NCPAINT, 0, 0);
    if (message == kPanelShown) {
        ShowPanelWhole(dialog);
        return TRUE;
    }
    if (message == WM_ERASEBKGND && ErasePanelFromPicture(dialog, reinterpret_cast<HDC>(wParam))) return TRUE;
    if (message == WM_NCDESTROY) DropPanelPicture();
    if (message == kTakeForeground) {
        if (IsWindowVisible(dialog) && GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
        return TRUE;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        // The open panel is the one window the viewer can use: when the
        // foreground goes elsewhere (a late activation of the program the
        // last panel gave the focus back to, the desktop taking a key), it
        // comes back once the change is over.
        PostMessageA(dialog, kTakeForeground, 0, 0);
    }
    const INT_PTR result = proc(W(dialog), message, wParam, lParam);
    // A dialog of a process in the background does not come to the front by
    // itself: the panel takes the foreground as it is shown.
    if (message == WM_SHOWWINDOW && wParam && GetForegroundWindow() != dialog) {
        SetForegroundWindow(dialog);
        SetActiveWindow(dialog);
    }
    if (message == WM_SHOWWINDOW && wParam) PostMessageA(dialog, kPanelShown, 0, 0);
    return result;
}

}  // namespace

std::intptr_t SysDialogBox(const char* templateName, Hwnd owner, SysDlgProc proc) {
    // The dialog takes the activation and the focus as it is made.  On the
    // input we share with the program in front, that deactivation is ours to
    // do: its WM_NCACTIVATE, WM_ACTIVATE and WM_KILLFOCUS are sent from our
    // thread and wait for that program, for ever when it hangs.  A program
    // that does not answer is therefore left first: on our own input the
    // system only notifies it, and the dialog opens whatever it does (as a
    // message box does).  One that answers keeps the input shared, so that
    // the foreground, the focus and the clip stay on one input while the
    // panel is open.  The pumps of the opening, while the program is still
    // in front, must not join its input again.
    if (g_attachedThread && !Responds(GetForegroundWindow())) LeaveSharedInput();
    ++g_ownWindowInFront;
    const INT_PTR result =
        DialogBoxParamW(Module(), WideText(templateName).c_str(), H(owner), DialogTrampoline,
                        reinterpret_cast<LPARAM>(proc));
    --g_ownWindowInFront;
    // The viewer's last keys at the dialog (the release of the Enter that
    // pressed Continue) can still wait in the input the player shares with
    // the demonstrated program; once the focus goes back there, they would
    // reach it.  They were meant for the dialog: drop them.
    MSG stray;
    while (PeekMessageW(&stray, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return result;
}

bool SysEndDialog(Hwnd dialog, std::intptr_t result) { return EndDialog(H(dialog), result); }
Hwnd SysGetDlgItem(Hwnd dialog, int id) { return W(GetDlgItem(H(dialog), id)); }
bool SysSetDlgItemText(Hwnd dialog, int id, const char* text) {
    return SetDlgItemTextW(H(dialog), id, WideText(text).c_str());
}

int SysGetDlgItemText(Hwnd dialog, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    HWND item = GetDlgItem(H(dialog), id);
    if (!item) return 0;
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
    GetWindowTextW(item, wide.data(), static_cast<int>(wide.size()));
    return CopyText(EngineText(wide.c_str()), buffer, size);
}

bool SysCheckRadioButton(Hwnd dialog, int firstId, int lastId, int checkId) {
    return CheckRadioButton(H(dialog), firstId, lastId, checkId);
}

bool SysEnableWindow(Hwnd window, bool enable) { return EnableWindow(H(window), enable); }
bool SysIsWindowVisible(Hwnd window) { return IsWindowVisible(H(window)); }
bool SysIsWindowEnabled(Hwnd window) { return IsWindowEnabled(H(window)); }

bool SysMoveWindow(Hwnd window, int x, int y, int width, int height, bool repaint) {
    return MoveWindow(H(window), x, y, width, height, repaint);
}

LResult SysSendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return SendMessageW(H(window), message, wParam, lParam);
}

bool SysHideCaret(Hwnd window) { return HideCaret(H(window)); }

// The value lives in the property's handle itself.
bool SysSetProp(Hwnd window, const char* name, std::uint16_t value) {
    return SetPropA(H(window), name, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
}

std::uint16_t SysGetProp(Hwnd window, const char* name) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(GetPropA(H(window), name)));
}

void SysRemoveProp(Hwnd window, const char* name) { RemovePropA(H(window), name); }

// ---- display contexts and fonts ------------------------------------------------------------

static_assert(sizeof(SysLogFont) == sizeof(LOGFONTA), "SysLogFont mirrors LOGFONTA");
static_assert(sizeof(SysRect) == sizeof(RECT), "EM_GETRECT fills a SysRect as a RECT");

SysDc SysGetDC(Hwnd window) { return reinterpret_cast<SysDc>(GetDC(H(window))); }
void SysReleaseDC(Hwnd window, SysDc dc) { ReleaseDC(H(window), reinterpret_cast<HDC>(dc)); }
int SysGetDeviceCaps(SysDc dc, int index) { return GetDeviceCaps(reinterpret_cast<HDC>(dc), index); }

SysFont SysSelectFont(SysDc dc, SysFont font) {
    return reinterpret_cast<SysFont>(SelectObject(reinterpret_cast<HDC>(dc), reinterpret_cast<HGDIOBJ>(font)));
}

int SysGetTextHeight(SysDc dc) {
    TEXTMETRICA metrics{};
    return GetTextMetricsA(reinterpret_cast<HDC>(dc), &metrics) ? metrics.tmHeight : 0;
}

bool SysGetLogFont(SysFont font, SysLogFont* logFont) {
    LOGFONTA lf{};
    if (!font || GetObjectA(reinterpret_cast<HGDIOBJ>(font), sizeof lf, &lf) != sizeof lf) return false;
    std::memcpy(logFont, &lf, sizeof lf);
    return true;
}

SysFont SysCreateFontIndirect(const SysLogFont* logFont) {
    LOGFONTA lf;
    std::memcpy(&lf, logFont, sizeof lf);
    return reinterpret_cast<SysFont>(CreateFontIndirectA(&lf));
}

bool SysDeleteFont(SysFont font) { return DeleteObject(reinterpret_cast<HGDIOBJ>(font)); }
int SysMulDiv(int number, int numerator, int denominator) { return MulDiv(number, numerator, denominator); }

// ---- the 3-D look: properties of any size, window procedures, children ------------------

bool SysSetPropValue(Hwnd window, const char* name, std::uintptr_t value) {
    return SetPropA(H(window), name, reinterpret_cast<HANDLE>(value));
}

std::uintptr_t SysGetPropValue(Hwnd window, const char* name) {
    return reinterpret_cast<std::uintptr_t>(GetPropA(H(window), name));
}

// The engine's window procedures have the platform's own signature on a
// 64-bit system (one calling convention), so they are installed as they are.
static_assert(sizeof(void*) == 8, "the engine's procedures are window procedures only on 64-bit Windows");

SysProc SysSetWindowProc(Hwnd window, SysProc proc) {
    return static_cast<SysProc>(SetWindowLongPtrW(H(window), GWLP_WNDPROC, static_cast<LONG_PTR>(proc)));
}

LResult SysCallWindowProc(SysProc proc, Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(proc), H(window), message, wParam, lParam);
}

std::uint32_t SysGetWindowStyle(Hwnd window) { return static_cast<std::uint32_t>(GetWindowLongA(H(window), GWL_STYLE)); }
void SysSetWindowStyle(Hwnd window, std::uint32_t style) { SetWindowLongA(H(window), GWL_STYLE, static_cast<LONG>(style)); }

int SysGetClassName(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return GetClassNameA(H(window), buffer, size);
}

namespace {
struct EnumCall {
    SysEnumProc proc;
    LParam value;
};
BOOL CALLBACK EnumTrampoline(HWND child, LPARAM data) {
    const auto* call = reinterpret_cast<const EnumCall*>(data);
    return call->proc(W(child), call->value) ? TRUE : FALSE;
}
}  // namespace

void SysEnumChildWindows(Hwnd parent, SysEnumProc proc, LParam value) {
    EnumCall call{proc, value};
    EnumChildWindows(H(parent), EnumTrampoline, reinterpret_cast<LPARAM>(&call));
}

std::uint32_t SysGetVersion() { return static_cast<std::uint32_t>(GetVersion()); }

SysInstance SysGetWindowInstance(Hwnd window) {
    return static_cast<SysInstance>(GetWindowLongPtrA(H(window), GWLP_HINSTANCE));
}

void SysSetDlgMsgResult(Hwnd dialog, LResult result) { SetWindowLongPtrA(H(dialog), DWLP_MSGRESULT, result); }
bool SysInvalidateRect(Hwnd window, bool erase) { return InvalidateRect(H(window), nullptr, erase); }

// ---- GDI objects and drawing ------------------------------------------------------------------

namespace {
HDC Dc(SysDc dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ Obj(SysGdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
SysGdiObject Out(HGDIOBJ object) { return reinterpret_cast<SysGdiObject>(object); }
}  // namespace

SysDc SysGetWindowDC(Hwnd window) { return reinterpret_cast<SysDc>(GetWindowDC(H(window))); }

SysGdiObject SysCreateDIBitmap(SysDc dc, const void* info, const void* bits) {
    return Out(CreateDIBitmap(Dc(dc), static_cast<const BITMAPINFOHEADER*>(info), CBM_INIT, bits,
                              static_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS));
}

SysGdiObject SysCreatePatternBrush(SysGdiObject bitmap) {
    return Out(CreatePatternBrush(reinterpret_cast<HBITMAP>(bitmap)));
}
SysGdiObject SysCreateSolidBrush(SysColor color) { return Out(CreateSolidBrush(color)); }
SysGdiObject SysCreatePen(int style, int width, SysColor color) { return Out(CreatePen(style, width, color)); }
SysGdiObject SysGetStockObject(int index) { return Out(GetStockObject(index)); }
SysGdiObject SysSelectObject(SysDc dc, SysGdiObject object) { return Out(SelectObject(Dc(dc), Obj(object))); }
bool SysDeleteObject(SysGdiObject object) { return object && DeleteObject(Obj(object)); }
bool SysMoveTo(SysDc dc, int x, int y) { return MoveToEx(Dc(dc), x, y, nullptr); }
bool SysLineTo(SysDc dc, int x, int y) { return LineTo(Dc(dc), x, y); }
SysColor SysSetTextColor(SysDc dc, SysColor color) { return SetTextColor(Dc(dc), color); }
int SysSetBkMode(SysDc dc, int mode) { return SetBkMode(Dc(dc), mode); }
SysColor SysSetBkColor(SysDc dc, SysColor color) { return SetBkColor(Dc(dc), color); }
