// The input thread: the low-level hooks and the window that keeps the viewer's keys readable.
#include "platform/win32/win32_internal.h"

// Under Wine the viewer's keys are read from the X server by the process
// whose window has the X input focus, which is the program in front; one
// that has stopped (hung, or stopped by a signal) reads nothing, and no hook
// anywhere sees a key until it runs again.  And a low-level hook is called
// on the thread that installed it, when that thread waits for messages: on
// the player's thread, which waits on the program it types into, the hooks
// (and with them all input) would stand still whenever that program does.
//
// So the hooks live on a thread of their own that only pumps its messages
// and never waits on another program.  Its window ("Korvel keys": one pixel
// without a shape, so that nothing of it shows) takes the X input focus
// whenever the window in front does not answer within kUnansweredMs while
// the keys are watched for (the player's input locked, or a watch of the
// recorder or the picker running): the keys are then read here and the
// hooks see them, the way out among them.  The system hands a key to the
// focus of the input of the thread that read it, not to the window in
// front: while the input is locked that changes nothing (the lock swallows
// the keys), and the watches only look.
//
// A window of the player's own (a panel, a message box) that comes to the
// front while the X focus is held here gets the keys through the input
// shared with the player's thread: this thread attaches to it, before the
// window is made (HandKeysToPlayer) and whenever one comes to the front.
// It cannot be given the X focus instead: its thread stamps the request
// with the time of the last message it took, and the X server refuses one
// older than the last change.  When another program's window comes to the
// front, or the one in front answers again, this window is unmapped a
// moment, which hands the X focus to its parent, the desktop: keys then go
// to the window under the pointer until a program sets its focus anew or
// the viewer clicks one.

namespace {

constexpr UINT kRunHere = WM_APP + 0x3A1;
constexpr UINT_PTR kProbeTimer = 1;
constexpr UINT kProbeEveryMs = 100;
constexpr DWORD kUnansweredMs = 300;  // a program in front that answers nothing for this long holds the keys back

HWND g_window;           // the input thread's window
DWORD g_threadId;
DWORD g_ownerThreadId;   // the thread that started the input thread
DWORD g_probeSent;       // when the probe still unanswered went out, 0 for none
HWND g_probed;           // the window it went to
LONG g_probeSerial;
bool g_sharingOwnerInput;  // attached to the input of the thread that started this one
bool g_holdingFocus;     // the X focus was taken for the window in front that did not answer
DWORD g_focusTakenAt;
constexpr DWORD kTakeAgainMs = 500;
bool g_keepReadable;     // the keys are watched for (the input is locked, or a watch runs)

void CALLBACK ProbeAnswered(HWND, UINT, ULONG_PTR serial, LRESULT) {
    if (static_cast<LONG>(serial) == g_probeSerial) g_probeSent = 0;
}

// Takes the X input focus for this thread's window: setting the focus of our
// own input anew makes the display driver focus its X window.
void TakeXFocus() {
    SetFocus(nullptr);
    SetFocus(g_window);
}

bool OfOwnerThread(HWND window) {
    return window && g_ownerThreadId && GetWindowThreadProcessId(window, nullptr) == g_ownerThreadId;
}

// The window `front` has come to the front, or answers again.  A window of
// the player's thread gets the keys read here through the input shared with
// that thread; another program's gets the X focus back as far as it can.
void HandOn(HWND front) {
    if (g_holdingFocus && OfOwnerThread(front)) {
        if (!g_sharingOwnerInput) g_sharingOwnerInput = AttachThreadInput(g_threadId, g_ownerThreadId, TRUE) != FALSE;
        if (g_sharingOwnerInput) return;
    }
    if (g_sharingOwnerInput) AttachThreadInput(g_threadId, g_ownerThreadId, FALSE);
    g_sharingOwnerInput = false;
    if (!g_holdingFocus) return;
    g_holdingFocus = false;
    ShowWindow(g_window, SW_HIDE);
    ShowWindow(g_window, SW_SHOWNOACTIVATE);
}

void Probe() {
    const HWND front = GetForegroundWindow();
    const DWORD now = GetTickCount();
    if (front != g_probed) {
        g_probed = front;
        g_probeSent = 0;
        HandOn(front);
    }
    if (g_sharingOwnerInput) return;  // the keys read here reach the player's own window
    // Taken again now and then: something else may have moved it meanwhile.
    if (g_probeSent && now - g_probeSent >= kUnansweredMs) {
        if (g_keepReadable && (!g_holdingFocus || now - g_focusTakenAt >= kTakeAgainMs)) {
            TakeXFocus();
            g_holdingFocus = true;
            g_focusTakenAt = now;
        }
        return;
    }
    if (g_probeSent || !front) return;
    HandOn(front);  // it answers again
    g_probeSent = now ? now : 1;
    if (!SendMessageCallbackW(front, WM_NULL, 0, 0, ProbeAnswered, static_cast<ULONG_PTR>(++g_probeSerial)))
        g_probeSent = 0;
}

// The foreground has changed: handed on at once rather than at the next
// probe, so that a key typed right after a window of the player's came to
// the front reaches it.
void CALLBACK ForegroundChanged(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) { Probe(); }

LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunHere:
            reinterpret_cast<void (*)(void*)>(wParam)(reinterpret_cast<void*>(lParam));
            return 0;
        case WM_TIMER:
            if (wParam == kProbeTimer) {
                Probe();
            }
            return 0;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATEANDEAT;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI InputThreadMain(LPVOID ready) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = InputWindowProc;
    cls.hInstance = Module();
    cls.lpszClassName = L"KorvelInput";
    RegisterClassW(&cls);
    // In a corner, as small as a window is; its empty shape shows nothing
    // and takes no click.
    const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    g_window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, cls.lpszClassName, L"Korvel keys", WS_POPUP,
                               right - 1, bottom - 1, 1, 1, nullptr, nullptr, cls.hInstance, nullptr);
    if (g_window) {
        SetWindowRgn(g_window, CreateRectRgn(0, 0, 0, 0), FALSE);
        ShowWindow(g_window, SW_SHOWNOACTIVATE);
        SetTimer(g_window, kProbeTimer, kProbeEveryMs, nullptr);
        SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, ForegroundChanged, 0, 0,
                        WINEVENT_OUTOFCONTEXT);
    }
    SetEvent(static_cast<HANDLE>(ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

}  // namespace

bool StartInputThread() {
    if (g_threadId) return g_window != nullptr;
    g_ownerThreadId = GetCurrentThreadId();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = ready ? CreateThread(nullptr, 0, InputThreadMain, ready, 0, &g_threadId) : nullptr;
    if (thread) {
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(thread);
    } else {
        g_threadId = static_cast<DWORD>(-1);
    }
    if (ready) CloseHandle(ready);
    return g_window != nullptr;
}

bool OnInputThread() { return GetCurrentThreadId() == g_threadId; }

void RunOnInputThread(void (*call)(void*), void* context) {
    if (OnInputThread() || !StartInputThread()) {
        call(context);
        return;
    }
    SendMessageW(g_window, kRunHere, reinterpret_cast<WPARAM>(call), reinterpret_cast<LPARAM>(context));
}

HWND InputThreadWindow() { return g_window; }

void HandKeysToPlayer() {
    RunOnInputThread(
        [](void*) {
            if (g_holdingFocus && !g_sharingOwnerInput)
                g_sharingOwnerInput = AttachThreadInput(g_threadId, g_ownerThreadId, TRUE) != FALSE;
        },
        nullptr);
}

void KeepKeysReadable(bool keep) {
    // Switched off, the X focus stays until the window in front answers or
    // another comes to the front: a hung program would hold the keys back,
    // and the player's message box that may come next takes it from here.
    RunOnInputThread([](void* on) { g_keepReadable = on != nullptr; }, keep ? &g_keepReadable : nullptr);
}
