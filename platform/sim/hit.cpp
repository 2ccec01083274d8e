// What the engine's hit test of a click asks of the simulated desktop: the
// capture, a window's own hit-test answer, the z order and the owning threads.
#include <algorithm>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

// Answers from the desktop state D() who holds the capture, what part of a window a point hits,
// which window follows in z order and which thread owns it. SysTopChild starts a walk that
// SysNextSibling continues, both filtering the one zorder list through SiblingOf. A capture whose
// window is gone is dropped when asked for.
Hwnd SysGetCapture(Hwnd, bool* menuMode) {
    Desk& d = D();
    if (d.capture && !d.windows.count(d.capture)) d.capture = 0;
    *menuMode = d.capture && d.captureMenuMode;
    return d.capture;
}

int SysHitTest(Hwnd window, SysPoint screen) {
    Desk& d = D();
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return HTCLIENT;
    // Packs y above x, through uint16_t so that a negative x can't spill into y: (-1, 2) becomes
    // 0x0002FFFF.
    const LParam at = static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.y)) << 16) |
                                          static_cast<std::uint16_t>(screen.x));
    if (it->second.own) return static_cast<int>(SysSendMessage(window, WM_NCHITTEST, 0, at));
    if (d.windows[TopLevel(window)].hung) {
        // A hung window can't answer, so the wait is simulated by letting others run before
        // falling back to HTCLIENT.
        LetOthersRun(d.now + sim::kHitTestWaitMs);
        return HTCLIENT;
    }
    const sim::WindowInfo& info = it->second;
    // Explicit parts come first and override the class rules below; the first match wins.
    for (const sim::HitPart& part : info.hitParts)
        if (Contains(part.rect, screen)) return part.code;
    if (EqualNoCase(info.className, "Button") && (info.style & BS_TYPEMASK) == BS_GROUPBOX) return HTTRANSPARENT;
    if (EqualNoCase(info.className, "Static") && !(info.style & SS_NOTIFY)) return HTTRANSPARENT;
    return static_cast<int>(HitTest(window, at));
}

// Siblings: the children of one parent, or the top-level windows.
static bool SiblingOf(const sim::WindowInfo& info, Hwnd parent) {
    return parent ? IsChild(info) && info.parent == parent : !IsChild(info);
}

Hwnd SysTopChild(Hwnd parent) {
    Desk& d = D();
    for (Hwnd w : d.zorder)
        if (SiblingOf(d.windows[w], parent)) return w;
    return 0;
}

Hwnd SysNextSibling(Hwnd window) {
    Desk& d = D();
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return 0;
    const Hwnd parent = IsChild(it->second) ? it->second.parent : 0;
    auto at = std::find(d.zorder.begin(), d.zorder.end(), window);
    if (at == d.zorder.end()) return 0;
    for (++at; at != d.zorder.end(); ++at)
        if (SiblingOf(d.windows[*at], parent)) return *at;
    return 0;
}

Hwnd SysParentWindow(Hwnd window) {
    auto it = D().windows.find(window);
    return it != D().windows.end() && IsChild(it->second) ? it->second.parent : 0;
}

unsigned SysWindowThread(Hwnd window) {
    Desk& d = D();
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return 0;
    // The window's own thread number wins, then 1 for own windows. Others take their top-level
    // window's thread, or its handle as a substitute.
    if (it->second.thread) return it->second.thread;
    if (it->second.own) return 1;
    const Hwnd top = TopLevel(window);
    const sim::WindowInfo& info = d.windows[top];
    return info.thread ? info.thread : static_cast<unsigned>(top);
}
