// The simulated desktop's model: the one record of the whole desktop, the
// routines its files share on it (windows made and destroyed, the other
// applications' turn, the player's next message, the guards), and the
// programs that appear after a launch.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/sim/state.h"
#include "platform/winconst.h"

namespace sim::detail {

Desk& D() {
    static Desk desk;
    return desk;
}

void Record(Event event) {
    event.time = D().now;
    D().log.push_back(std::move(event));
}

sim::Event Make(sim::Kind kind, Hwnd window) {
    sim::Event e;
    e.kind = kind;
    e.window = window;
    return e;
}

sim::WindowInfo* Info(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? nullptr : &it->second;
}

Hwnd FindControl(Hwnd dialog, int id) {
    for (auto& [handle, info] : D().windows)
        if (info.parent == dialog && info.id == id) return handle;
    return 0;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

Hwnd NewWindow(WindowInfo info) {
    Desk& d = D();
    info.handle = d.nextHandle;
    d.nextHandle += 4;
    d.windows[info.handle] = info;
    d.zorder.insert(d.zorder.begin(), info.handle);
    return info.handle;
}

Hwnd TopLevel(Hwnd window) {
    Desk& d = D();
    for (;;) {
        auto it = d.windows.find(window);
        if (it == d.windows.end() || it->second.parent == 0) return window;
        window = it->second.parent;
    }
}

static void CollectTree(Hwnd window, std::vector<Hwnd>& out) {
    out.push_back(window);
    for (auto& [handle, info] : D().windows)
        if (info.parent == window) CollectTree(handle, out);
}

// Parent first, then its children, as the platform sends WM_DESTROY.
void DestroyTree(Hwnd window, bool notifyOwn) {
    Desk& d = D();
    std::vector<Hwnd> tree;
    CollectTree(window, tree);
    // WM_DESTROY goes parent first; WM_NCDESTROY children first, so that a
    // window hears it after all its children have gone.
    auto notify = [&d](Hwnd w, unsigned message) {
        auto it = d.windows.find(w);
        if (it == d.windows.end() || !it->second.own) return;
        if (it->second.dialogProc)
            it->second.dialogProc(w, message, 0, 0);
        else if (it->second.proc)
            it->second.proc(w, message, 0, 0);
    };
    if (notifyOwn) {
        for (Hwnd w : tree) notify(w, WM_DESTROY);
        for (auto w = tree.rbegin(); w != tree.rend(); ++w) notify(*w, WM_NCDESTROY);
    }
    for (Hwnd w : tree) {
        if (auto it = d.windows.find(w); it != d.windows.end() && it->second.own)
            for (const auto& [name, value] : it->second.props)
                d.propsLeft.push_back(it->second.className + " " + std::to_string(it->second.id) + " " + name);
        d.windows.erase(w);
        d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), w), d.zorder.end());
        d.timers.erase(std::remove_if(d.timers.begin(), d.timers.end(),
                                      [w](const Timer& t) { return t.window == w; }),
                       d.timers.end());
        d.queue.erase(std::remove_if(d.queue.begin(), d.queue.end(),
                                     [w](const SysMsg& m) { return m.hwnd == w; }),
                      d.queue.end());
        if (d.active == w) d.active = 0;
        if (d.focus == w) d.focus = 0;
        if (d.hookWindow == w) d.hookWindow = 0;
        d.canvases.erase(w);
        d.textLooks.erase(w);
        d.msgResults.erase(w);
    }
}

static void Appear(std::size_t index) {
    Desk& d = D();
    Started& s = d.started[index];
    const Program* program = nullptr;
    for (const Program& p : d.programs)
        if (EqualNoCase(p.module, s.module)) program = &p;
    if (!program) return;
    WindowInfo info;
    info.title = program->title;
    info.className = program->className;
    info.module = program->windowModule.empty() ? program->module : program->windowModule;
    info.rect = program->rect;
    info.client = program->client.value_or(program->rect);
    info.visible = s.showCommand != SW_HIDE;
    info.lastShowCommand = s.showCommand;
    info.hitParts = program->hitParts;
    s.window = NewWindow(info);
    d.active = s.window;
    d.focus = s.window;
}

void LetOthersRun(std::uint64_t until) {
    Desk& d = D();
    std::vector<SysMsg> inbox;
    inbox.swap(d.inbox);
    if (d.reaction)
        for (const SysMsg& m : inbox)
            if (d.windows.count(m.hwnd)) d.reaction(m.hwnd, m.message, m.wParam, m.lParam);
    std::vector<Hwnd> closing;
    for (auto& [handle, info] : d.windows)
        if (info.destroyPending) closing.push_back(handle);
    for (Hwnd w : closing)
        if (d.windows.count(w)) DestroyTree(w, false);
    // The viewer's way out, when it falls into this turn, ends it early: the
    // player's handler may change its timers.
    const bool wayOut = d.wayOutAt && *d.wayOutAt <= until;
    if (wayOut) until = std::max(d.now, *d.wayOutAt);
    while (!d.appearances.empty() && d.appearances.front().at <= until) {
        Appearance a = d.appearances.front();
        d.appearances.erase(d.appearances.begin());
        d.now = std::max(d.now, a.at);
        Appear(a.started);
    }
    d.now = std::max(d.now, until);
    if (wayOut) {
        d.wayOutAt.reset();
        const bool locked = !d.hardwareInput || d.hooked;
        sim::Event e;
        e.kind = sim::Kind::WayOut;
        e.value = locked && d.wayOut ? 1 : 0;
        Record(e);
        if (locked && d.wayOut) d.wayOut();
    }
}

// A call that would wait for a hung program: the real layer gives up after
// its bounded wait.  True when the window's program is hung.
bool WaitsForHung(Hwnd window) {
    auto it = D().windows.find(window);
    if (it == D().windows.end() || it->second.own || !it->second.hung) return false;
    LetOthersRun(D().now + sim::kHungWaitMs);
    return true;
}

void Guard() {
    Desk& d = D();
    if (d.now > d.maxVirtualMs)
        throw Failure("runaway: the run passed the guard of " + std::to_string(d.maxVirtualMs) +
                      " virtual ms");
    if (d.dispatched > d.maxDispatched)
        throw Failure("runaway: the run dispatched more than " + std::to_string(d.maxDispatched) +
                      " messages");
}

// Posted messages first, then WM_QUIT, then the earliest due timer.
bool TakeMessage(SysMsg* msg) {
    Desk& d = D();
    if (!d.queue.empty()) {
        *msg = d.queue.front();
        d.queue.pop_front();
        return true;
    }
    if (d.quitPosted) {
        d.quitPosted = false;
        *msg = {0, WM_QUIT, static_cast<WParam>(d.quitCode), 0};
        return true;
    }
    Timer* due = nullptr;
    for (Timer& t : d.timers)
        if (t.due <= d.now && (!due || t.due < due->due || (t.due == due->due && t.order < due->order)))
            due = &t;
    if (!due) return false;
    *msg = {due->window, WM_TIMER, due->id, 0};
    if (due->paced)
        d.timers.erase(d.timers.begin() + (due - d.timers.data()));  // one tick per setting
    else
        due->due = d.now + std::max(1u, due->interval);  // periodic until killed
    return true;
}

bool Contains(const SysRect& r, SysPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool IsChild(const sim::WindowInfo& info) { return (info.style & WS_CHILD) && info.parent; }

}  // namespace sim::detail
