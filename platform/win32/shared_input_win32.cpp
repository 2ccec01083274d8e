// The input shared with the program in front: following the foreground, focus and activation.
#include "platform/win32/win32_internal.h"

// The engine was designed for a desktop where focus, active window, keyboard
// state and the cursor display count are one for everybody, and where
// hardware input can be switched off.  On Win32 these belong to each
// thread's input queue, so this layer keeps the player's thread attached to
// the input of the foreground thread (AttachThreadInput) and follows the
// foreground whenever it is asked about focus, keys, the active window or
// pumps messages.  The cursor hiding the player has done travels along.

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

static void ChangeCursorCount(int delta) {
    for (; delta > 0; --delta) ShowCursor(TRUE);
    for (; delta < 0; ++delta) ShowCursor(FALSE);
}

// Moves the player onto the input of another application's `thread`.  The
// cursor change is taken off the input we leave and put on the one we join,
// so that whoever is in front sees the player's hiding.  With our own window
// in front (a panel, a message box), or none at all, we stay where we are:
// our window is active on the input we share, and leaving it would take the
// activation away from it.
static void ShareInputOf(DWORD thread) {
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
static HWND g_awaitedFocus;

// The foreground window.  A program brought to the front while it hangs has
// not activated its window yet: the foreground names none until it does, and
// the window awaiting the focus stands for it.
static HWND Front() {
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

// The desktop takes a change of the cursor when the pointer moves over it:
// a step aside and back, and a moment for the desktop's thread to see it,
// so that a cursor moved next (parked) does not show on the way.
void SettleDesktopCursor() {
    const HWND desktop = GetDesktopWindow();
    if (!g_attachedThread || g_attachedThread != ThreadOf(desktop)) return;
    POINT at{};
    RECT clip{};
    if (GetCursorPos(&at) && GetClipCursor(&clip)) {
        SetCursorPos(at.x - 1 >= clip.left ? at.x - 1 : at.x + 1, at.y);
        SetCursorPos(at.x, at.y);
    }
    Sleep(15);
    for (int trip = 0; trip < 2; ++trip) {
        DWORD_PTR result;
        SendMessageTimeoutW(desktop, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &result);
    }
}

static HWND FocusOfForeground() {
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

Hwnd SysGetFocus() {
    FollowForeground();
    return W(FocusOfForeground());
}

Hwnd SysFocusNow() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ThreadOf(GetForegroundWindow());
    return thread && GetGUIThreadInfo(thread, &info) ? W(info.hwndFocus) : 0;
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
