// The input shared with the program in front on the simulated desktop: the
// active window and the focus, which are one for the whole desktop.
#include "platform/sim/state.h"

using namespace sim::detail;

Hwnd SysGetActiveWindow() { return D().active; }

Hwnd SysSetActiveWindow(Hwnd window) {
    Desk& d = D();
    sim::Event e;
    e.kind = sim::Kind::SetActive;
    e.window = window;
    Record(e);
    if (!SysIsWindow(window) || WaitsForHung(TopLevel(window))) return 0;
    Hwnd previous = d.active;
    d.active = TopLevel(window);
    d.focus = window;
    return previous;
}

Hwnd SysSetFocus(Hwnd window) {
    Desk& d = D();
    sim::Event e;
    e.kind = sim::Kind::SetFocus;
    e.window = window;
    Record(e);
    Hwnd previous = d.focus;
    if (window == 0) {
        d.focus = 0;
        return previous;
    }
    if (!SysIsWindow(window)) return 0;
    // A hung program gets the focus all the same once the bounded wait is
    // over: it takes it when it runs again, and keys posted to the window
    // meanwhile wait in its queue.
    WaitsForHung(TopLevel(window));
    d.focus = window;
    d.active = TopLevel(window);
    return previous;
}

Hwnd SysGetFocus() { return D().focus; }

Hwnd SysFocusNow() { return D().focus; }
