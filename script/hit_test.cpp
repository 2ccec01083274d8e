// The hit test of a click: which window takes a click at a screen point, and
// how it reads it, found as the system finds it for a person's click.
//
// The system lists the windows under the point in z order, each child
// before its parent: a shown window whose rectangle holds the point, a
// disabled child left out, and the children of a window looked at only
// where the point lies in its client area and the window is enabled.  The
// first of the list, the one the platform's window-from-point names, gets
// the click; its thread asks it, and then the next windows of the same
// thread, for their hit-test code until one does not answer "transparent"
// (a group box, a static control that does not notify); a window of
// another thread takes the click as a client-area click without being
// asked, and a disabled window gets no click, only the news of the cursor.
// A window that holds the mouse's capture in the foreground program takes
// every click, wherever it is.
#include "platform/winconst.h"
#include "script/script.h"
#include "core/core.h"

namespace script {

namespace {

// Far more windows than any desktop stacks under one point: a bound for
// a window tree that changes while it is walked.
constexpr int kMaxWalk = 512;

bool Contains(const SysRect& rect, SysPoint point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool InClientArea(Hwnd window, SysPoint point) {
    SysRect client{};
    if (!SysGetClientRect(window, &client)) return false;
    ClientRectToScreen(window, &client);
    return Contains(client, point);
}

// Whether the system lists the window among those under the point.
bool Listed(Hwnd window, SysPoint point) {
    if (!SysIsWindowVisible(window)) return false;
    if (SysParentWindow(window) && !SysIsWindowEnabled(window)) return false;
    SysRect rect{};
    return SysGetWindowRect(window, &rect) && Contains(rect, point);
}

// The first window of the part of the list that `window` heads: its deepest
// descendant along the topmost listed child of each, or itself.
Hwnd FirstOfTree(Hwnd window, SysPoint point) {
    for (int depth = 0; depth < kMaxWalk; ++depth) {
        if (!SysIsWindowEnabled(window) || (SysGetWindowStyle(window) & WS_MINIMIZE) || !InClientArea(window, point))
            return window;
        Hwnd child = SysTopChild(window);
        while (child && !Listed(child, point)) child = SysNextSibling(child);
        if (!child) return window;
        window = child;
    }
    return window;
}

}  // namespace

Hwnd NextWindowUnderPoint(Hwnd window, SysPoint point) {
    for (Hwnd sibling = SysNextSibling(window); sibling; sibling = SysNextSibling(sibling))
        if (Listed(sibling, point)) return FirstOfTree(sibling, point);
    return SysParentWindow(window);
}

ClickTarget FindClickTarget(const Desk& desk, SysPoint point) {
    bool menuMode = false;
    if (const Hwnd capture = SysGetCapture(desk.postedMove.posted ? desk.postedMove.window : 0, &menuMode)) return {capture, HTCLIENT, menuMode};
    const Hwnd first = SysWindowFromPoint(point);
    if (!first) return {0, HTNOWHERE, false};
    unsigned thread = 0;
    Hwnd window = first;
    for (int walked = 0; window && walked < kMaxWalk; ++walked) {
        if (!SysIsWindowEnabled(window)) return {window, HTERROR, false};
        if (window != first) {
            if (!thread) thread = SysWindowThread(first);
            if (SysWindowThread(window) != thread) return {window, HTCLIENT, false};
        }
        const int code = SysHitTest(window, point);
        if (code != HTTRANSPARENT) return {window, code, false};
        window = NextWindowUnderPoint(window, point);
    }
    return {0, HTNOWHERE, false};
}

}  // namespace script
