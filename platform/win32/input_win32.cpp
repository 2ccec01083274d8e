// Input: the keyboard's state, the hardware lock, the way out, the cursor, the caret, the hook library.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/kvhook/kvhook.h"

namespace {

// ---- hardware input ------------------------------------------------------------
// The lock, the panel's hook and the way-out watcher are low-level hooks of
// the input thread (input_thread_win32.cpp), which only pumps: whatever the
// player's own thread waits on, the viewer's keys are seen.  The functions
// below that change them run there.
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
// The player's thread ends the run on the way out; should it not have ended
// the process this long after the press (it waits on a program that does
// not answer), the input thread ends it (ForceEnd).
constexpr DWORD kForceEndMs = 1000;
constexpr UINT_PTR kForceEndTimer = 2;
constexpr UINT kWayOutTaken = WM_APP + 0x3A2;
SysWayOutHandler g_wayOut;
HWND g_wayOutWindow;    // the player's thread's window that the input thread tells of the way out
HHOOK g_wayOutWatch;
bool g_panelHook;       // kvhook's hook is installed
bool g_escapeDown;      // the last real Escape seen went down, not up
bool g_firstEscape;     // one press seen, at g_firstEscapeTime
DWORD g_firstEscapeTime;

volatile bool g_releasePending;  // the way out was taken on an Escape that is still down
volatile DWORD g_wayOutTime;     // when it was taken

bool Locked() { return g_keyboardLock || g_panelHook; }

// At the player's exit: the viewer may still hold the Escape that ended the
// run; its release is let go of here rather than reaching the program in
// front, waiting for it at most kReleaseWaitMs from the press (and a
// moment at least, for a release that is on its way).  Without an input
// thread the hook is the player's own, called while it waits.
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

void Unhook(HHOOK& hook) {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
}

// The way out when the player's thread has not ended the run in time: it
// waits on a program that does not answer, and nothing here calls into
// that program.  The hooks go, the cursor goes back where the run found it
// and the process ends without its own clean-up, so that the guard
// releases what the record names (the keys held, the cursor hidden, the
// clip, the foreground), as for a killed player.  The release of the
// ending Escape is waited for first, within its bound.
void CALLBACK ForceEnd(HWND window, UINT, UINT_PTR id, DWORD) {
    if (g_releasePending && GetTickCount() - g_wayOutTime < kReleaseWaitMs) {
        SetTimer(window, id, 20, ForceEnd);
        return;
    }
    KillTimer(window, id);
    Unhook(g_keyboardLock);
    Unhook(g_mouseLock);
    Unhook(g_wayOutWatch);
    if (g_panelHook) UnhookInput();
    const GuardRecord& held = *g_record;
    if (held.cursorBeforeKnown) SetCursorPos(held.cursorBefore.x, held.cursorBefore.y);
    TerminateProcess(GetCurrentProcess(), 0);
}

// On the player's thread: the engine hears of the way out.
void TellWayOut() {
    static bool awaiting;
    if (!awaiting) awaiting = std::atexit(AwaitEscapeRelease) == 0;
    if (g_wayOut) g_wayOut();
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
                    if (taken) g_wayOutTime = now;
                    g_releasePending = taken;
                }
            }
        }
    }
    if (taken && OnInputThread()) {
        // Told before the hooks below are asked, which may be the player's
        // thread's own when the input thread could not start.
        SendNotifyMessageW(g_wayOutWindow, kWayOutTaken, 0, 0);
        SetTimer(InputThreadWindow(), kForceEndTimer, kForceEndMs, ForceEnd);
    }
    const LRESULT result = CallNextHookEx(g_wayOutWatch, code, wParam, lParam);
    if (taken && !OnInputThread()) TellWayOut();
    return result;
}

LRESULT CALLBACK WayOutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWayOutTaken) {
        TellWayOut();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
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
    KeepKeysReadable(Locked());
    const bool wanted = g_wayOut && (Locked() || g_releasePending || g_escapeDown);
    if (g_wayOutWatch && wanted && !hookAdded) return;
    const bool wasWatching = g_wayOutWatch != nullptr;
    Unhook(g_wayOutWatch);
    if (!wanted) return;
    if (!wasWatching) g_escapeDown = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
    g_wayOutWatch = SetWindowsHookExA(WH_KEYBOARD_LL, WatchForWayOut, Module(), 0);
}

void LockHardwareInput(void*) {
    if (!g_keyboardLock) g_keyboardLock = SetWindowsHookExA(WH_KEYBOARD_LL, SwallowKeyboard, Module(), 0);
    if (!g_mouseLock) g_mouseLock = SetWindowsHookExA(WH_MOUSE_LL, SwallowMouse, Module(), 0);
    WatchForWayOutIfLocked();
}

void UnlockHardwareInput(void*) {
    Unhook(g_keyboardLock);
    Unhook(g_mouseLock);
    WatchForWayOutIfLocked(false);
}

}  // namespace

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
    if (!enable) StartGuard();
    RunOnInputThread(enable ? UnlockHardwareInput : LockHardwareInput, nullptr);
}

void SysSetWayOut(SysWayOutHandler handler) {
    if (!g_wayOutWindow) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = WayOutWindowProc;
        cls.hInstance = Module();
        cls.lpszClassName = L"KorvelWayOut";
        RegisterClassW(&cls);
        g_wayOutWindow = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         cls.hInstance, nullptr);
    }
    g_wayOut = handler;
    RunOnInputThread([](void*) { WatchForWayOutIfLocked(); }, nullptr);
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
    const int count = ShowCursor(show);
    if (!show) SettleDesktopCursor();
    return count;
}

bool SysGetCaretRect(Hwnd window, SysRect* screenRect) {
    const HWND owner = window ? H(window) : GetForegroundWindow();
    const DWORD thread = owner ? GetWindowThreadProcessId(owner, nullptr) : 0;
    if (!thread) return false;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info) || !info.hwndCaret) return false;
    const RECT& r = info.rcCaret;
    if (r.right <= r.left && r.bottom <= r.top) return false;  // a caret nobody has sized
    POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    if (!ClientToScreen(info.hwndCaret, &topLeft) || !ClientToScreen(info.hwndCaret, &bottomRight)) return false;
    *screenRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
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
// ---- the companion hook library ---------------------------------------------------------

void SysHookInput(Hwnd window) {
    RunOnInputThread(
        [](void* panel) {
            HookInput(static_cast<HWND>(panel));
            g_panelHook = true;
            WatchForWayOutIfLocked();
        },
        H(window));
}

void SysUnhookInput() {
    RunOnInputThread(
        [](void*) {
            UnhookInput();
            g_panelHook = false;
            WatchForWayOutIfLocked(false);
        },
        nullptr);
}
