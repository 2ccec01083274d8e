// Windows and their classes, the player's messages and posts, and where
// windows lie, on the simulated desktop.
#include <algorithm>
#include <string>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

bool SysRegisterClass(const char* className, unsigned classStyle, SysWndProc proc, int iconId) {
    Desk& d = D();
    ++d.registerClassCalls;
    if (d.failRegisterClass || !className) return false;
    for (const sim::ClassInfo& c : d.classes)
        if (EqualNoCase(c.name, className)) return false;  // the class exists already
    d.classes.push_back({className, classStyle, proc, iconId});
    return true;
}

Hwnd SysCreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y,
                     int width, int height) {
    Desk& d = D();
    if (d.failCreateWindow || !className) return 0;
    const sim::ClassInfo* cls = nullptr;
    for (const sim::ClassInfo& c : d.classes)
        if (EqualNoCase(c.name, className)) cls = &c;
    if (!cls) return 0;
    sim::WindowInfo info;
    info.own = true;
    info.title = title ? title : "";
    info.className = cls->name;
    info.module = d.playerModule;
    info.rect = {x, y, x + width, y + height};
    info.client = info.rect;
    info.style = style;
    info.visible = (style & 0x10000000u) != 0;  // WS_VISIBLE
    info.proc = cls->proc;
    Hwnd window = NewWindow(info);
    d.created.push_back(d.windows[window]);
    return window;
}

bool SysDestroyWindow(Hwnd window) {
    auto it = D().windows.find(window);
    if (it == D().windows.end() || !it->second.own) return false;  // not the player's to destroy
    DestroyTree(window, true);
    return true;
}

bool SysShowWindow(Hwnd window, int showCommand) {
    sim::Event e;
    e.kind = sim::Kind::ShowWindow;
    e.window = window;
    e.value = showCommand;
    Record(e);
    auto it = D().windows.find(window);
    if (it == D().windows.end() || WaitsForHung(window)) return false;
    bool wasVisible = it->second.visible;
    it->second.visible = showCommand != SW_HIDE;
    it->second.lastShowCommand = showCommand;
    return wasVisible;
}

void SysUpdateWindow(Hwnd) {}  // a hidden window has nothing to paint

bool SysIsWindow(Hwnd window) { return window != 0 && D().windows.count(window) != 0; }

LResult SysDefWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    D().defProcCalls.push_back({window, message, wParam, lParam});
    // The hit test is the built-in procedure's own.
    if (message == WM_NCHITTEST) return HitTest(window, lParam);
    return D().defProcResult;
}

void SysValidatePaint(Hwnd) { ++D().validatePaintCalls; }

int SysGetMessage(SysMsg* msg) {
    Desk& d = D();
    for (;;) {
        Guard();
        if (TakeMessage(msg)) return msg->message == WM_QUIT ? 0 : 1;
        if (d.timers.empty())
            throw sim::Failure(
                "hang: SysGetMessage would wait for ever (no message is waiting and no timer runs) at " +
                std::to_string(d.now) + " virtual ms");
        std::uint64_t next = d.timers.front().due;
        for (const Timer& t : d.timers) next = std::min(next, t.due);
        if (d.wayOutAt) next = std::min(next, *d.wayOutAt);
        LetOthersRun(std::max(next, d.now));
    }
}

bool SysPeekMessage(SysMsg* msg) {
    Guard();
    if (TakeMessage(msg)) return true;
    sim::Event e;
    e.kind = sim::Kind::Pump;
    Record(e);
    LetOthersRun(D().now + 1);
    return false;
}

void SysTranslateMessage(const SysMsg*) {}

LResult SysDispatchMessage(const SysMsg* msg) {
    Desk& d = D();
    auto it = d.windows.find(msg->hwnd);
    if (it == d.windows.end() || !it->second.own) return 0;
    if (SysDlgProc dialogProc = it->second.dialogProc) {
        ++d.dispatched;
        return dialogProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    if (!it->second.proc) return 0;
    ++d.dispatched;
    SysWndProc proc = it->second.proc;
    if (!d.dispatchHook) return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    const SysMsg copy = *msg;
    d.dispatchHook(copy, false);
    const LResult result = proc(copy.hwnd, copy.message, copy.wParam, copy.lParam);
    if (d.dispatchHook) d.dispatchHook(copy, true);
    return result;
}

bool SysPostMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    Desk& d = D();
    auto it = d.windows.find(window);
    bool own = it != d.windows.end() && it->second.own;
    sim::Event e;
    e.kind = own ? sim::Kind::PostOwn : sim::Kind::Post;
    e.window = window;
    e.message = message;
    e.wParam = wParam;
    e.lParam = lParam;
    Record(e);
    if (it == d.windows.end()) return false;
    if (own) {
        d.queue.push_back({window, message, wParam, lParam});
        return true;
    }
    d.inbox.push_back({window, message, wParam, lParam});
    if (message == WM_DESTROY) it->second.destroyPending = true;  // the program closes when it next runs
    return true;
}

bool SysPostUnicodeChar(Hwnd window, std::uint32_t character, LParam lParam) {
    const bool posted = SysPostMessage(window, WM_CHAR, character, lParam);
    D().log.back().value = 1;
    return posted;
}

void SysPostQuitMessage(int exitCode) {
    D().quitPosted = true;
    D().quitCode = exitCode;
}

bool SysGetClientRect(Hwnd window, SysRect* rect) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return false;
    const SysRect& c = it->second.client;
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return true;
}

bool SysGetWindowRect(Hwnd window, SysRect* rect) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return false;
    *rect = it->second.rect;
    return true;
}

void SysClientToScreen(Hwnd window, SysPoint* point) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return;
    point->x += it->second.client.left;
    point->y += it->second.client.top;
}

void SysScreenToClient(Hwnd window, SysPoint* point) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return;
    point->x -= it->second.client.left;
    point->y -= it->second.client.top;
}
