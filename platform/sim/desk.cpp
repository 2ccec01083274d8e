// Windows, the player's message queue, timers and the virtual clock of the
// simulated desktop.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/sim/state.h"
#include "platform/utf8.h"
#include "platform/winconst.h"

namespace sim::detail {

// Holds the whole simulated desktop in one object, built on first use and shared by the platform
// calls and the test controls below. The player's calls record events and queue messages;
// TakeMessage hands out its own messages, while posts to other programs wait in the inbox until
// LetOthersRun gives those programs a turn. No real time passes: LetOthersRun moves the virtual
// clock on, and the waiting calls go through it. Guard stops a run that goes on too long.
Desk& D() {
    static Desk desk;
    return desk;
}

// Stamps the event with the virtual time itself, so callers fill in everything but the time.
void Record(Event event) {
    event.time = D().now;
    D().log.push_back(std::move(event));
}

// The sizes are compared first, since std::equal reads as many bytes of b as a has.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The parameters are unsigned char because tolower is undefined for negative
               // values, which a plain char above 0x7F may be.
               return std::tolower(x) == std::tolower(y);
           });
}

namespace {

// Windows-1252's characters 0x80-0x9F; the rest of its upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

// Gives UTF-8 whichever encoding the engine has chosen; a null text becomes an empty string.
std::string FromEngine(const char* text) {
    if (!text) return {};
    if (D().utf8Text) {
        // As the wide calls get it: a wrong byte is one U+FFFD in its place.
        std::string out;
        ForEachUtf8Character(text, [&out](std::uint32_t c) { AppendUtf8(out, c); });
        return out;
    }
    return Utf8FromCp1252(text);
}

// Converts UTF-8 to the engine's encoding and cuts it to fit. Returns the bytes written without
// the closing zero, which is written whenever there is a buffer with room for it.
int ToEngine(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string out;
    if (D().utf8Text) {
        out = text;
    } else {
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            // The lead byte gives the length, and the mask keeps its data bits. For E2 82 AC the
            // length is 3 and the mask 0x0F, so c goes 0x2, 0x82, 0x20AC; that is entry 0 of the
            // table, and the byte written is 0x80.
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
            // The bound on i + k keeps a sequence cut off at the end of the text from being read
            // past it.
            for (int k = 1; k < length && i + k < text.size(); ++k) c = c << 6 | (text[i + k] & 0x3F);
            i += static_cast<std::size_t>(length);
            char byte = '?';
            // 0x80 to 0x9F must not pass straight through, because those bytes mean other
            // characters here; only a match in the table yields one. What fits neither way stays a
            // question mark.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) byte = static_cast<char>(c);
            for (int k = 0; k < 32; ++k)
                if (c >= 0x80 && kCp1252High[k] == c) byte = static_cast<char>(0x80 + k);
            out += byte;
        }
    }
    // One byte is kept back for the closing zero.
    std::size_t n = std::min<std::size_t>(out.size(), static_cast<std::size_t>(size - 1));
    // Steps back while the first byte left out is a continuation byte, so no character is split. A
    // two-byte character with size 2 starts at n = 1, finds its second byte there and ends at n =
    // 0.
    if (D().utf8Text && n < out.size())
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Handles only count upwards, so one is not used again until the desk is reset. The window goes to
// the front of the z-order, which is its top.
Hwnd NewWindow(WindowInfo info) {
    Desk& d = D();
    info.handle = d.nextHandle;
    d.nextHandle += 4;
    d.windows[info.handle] = info;
    d.zorder.insert(d.zorder.begin(), info.handle);
    return info.handle;
}

// Climbs until there is no parent. A handle that is not in the table comes back as it is, so
// callers must check for existence themselves.
Hwnd TopLevel(Hwnd window) {
    Desk& d = D();
    for (;;) {
        auto it = d.windows.find(window);
        if (it == d.windows.end() || it->second.parent == 0) return window;
        window = it->second.parent;
    }
}

// Puts each window ahead of its descendants; DestroyTree needs that order for its two rounds of
// messages.
static void CollectTree(Hwnd window, std::vector<Hwnd>& out) {
    out.push_back(window);
    for (auto& [handle, info] : D().windows)
        if (info.parent == window) CollectTree(handle, out);
}

// Parent first, then its children, as the platform sends WM_DESTROY.
void DestroyTree(Hwnd window, bool notifyOwn) {
    Desk& d = D();
    std::vector<Hwnd> tree;
    // The handles are gathered before any procedure runs. A procedure may destroy windows itself,
    // so every later step looks its handle up again.
    CollectTree(window, tree);
    // WM_DESTROY goes parent first; WM_NCDESTROY children first, so that a
    // window hears it after all its children have gone.
    auto notify = [&d](Hwnd w, unsigned message) {
        auto it = d.windows.find(w);
        // Windows of other programs have no procedure here to tell.
        if (it == d.windows.end() || !it->second.own) return;
        // A dialog procedure takes the place of the window procedure, as in SysDispatchMessage.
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
        // Properties still set after both messages are noted as class, id and name. A window that
        // removes its own while handling either message leaves no entry.
        if (auto it = d.windows.find(w); it != d.windows.end() && it->second.own)
            for (const auto& [name, value] : it->second.props)
                d.propsLeft.push_back(it->second.className + " " + std::to_string(it->second.id) + " " + name);
        d.windows.erase(w);
        d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), w), d.zorder.end());
        // Timers, queued messages, focus and the rest go with the window, so nothing is delivered
        // to a dead handle later. Posts in the inbox are left, as LetOthersRun skips those whose
        // window has gone, and the capture is cleared in SysGetCapture.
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

// Gives a started program its window and makes that window active and focused. When no program has
// the module's name, nothing appears.
static void Appear(std::size_t index) {
    Desk& d = D();
    Started& s = d.started[index];
    const Program* program = nullptr;
    // The loop does not stop at a match, so of several programs with the same module the last one
    // counts.
    for (const Program& p : d.programs)
        if (EqualNoCase(p.module, s.module)) program = &p;
    if (!program) return;
    WindowInfo info;
    info.title = program->title;
    info.className = program->className;
    info.module = program->windowModule.empty() ? program->module : program->windowModule;
    info.rect = program->rect;
    // Without a client area of its own, the whole window counts as client area.
    info.client = program->client.value_or(program->rect);
    info.visible = s.showCommand != SW_HIDE;
    info.lastShowCommand = s.showCommand;
    info.hitParts = program->hitParts;
    s.window = NewWindow(info);
    d.active = s.window;
    d.focus = s.window;
}

// One turn of the other programs up to the given time: they react to their posts, windows asked to
// close go, programs that are due appear, and the clock arrives at the end. The clock never runs
// backwards, even when the given time has passed.
void LetOthersRun(std::uint64_t until) {
    Desk& d = D();
    std::vector<SysMsg> inbox;
    // Swapping empties the inbox first, so posts made by a reaction wait for the next turn and do
    // not disturb the loop over this one.
    inbox.swap(d.inbox);
    if (d.reaction)
        for (const SysMsg& m : inbox)
            if (d.windows.count(m.hwnd)) d.reaction(m.hwnd, m.message, m.wParam, m.lParam);
    // Gathered first because DestroyTree erases from the map being walked. The check before each
    // destruction covers a child that went with its parent.
    std::vector<Hwnd> closing;
    for (auto& [handle, info] : d.windows)
        if (info.destroyPending) closing.push_back(handle);
    for (Hwnd w : closing)
        if (d.windows.count(w)) DestroyTree(w, false);
    // The viewer's way out, when it falls into this turn, ends it early: the
    // player's handler may change its timers.
    const bool wayOut = d.wayOutAt && *d.wayOutAt <= until;
    // At time 100 with an end of 500, a way out at 300 ends the turn at 300. One that is already
    // past ends it at once, with no time gone.
    if (wayOut) until = std::max(d.now, *d.wayOutAt);
    // Only the front entry is looked at, so this relies on the appearances being in order of time.
    while (!d.appearances.empty() && d.appearances.front().at <= until) {
        Appearance a = d.appearances.front();
        d.appearances.erase(d.appearances.begin());
        // The clock stops at each appearance, so what happens there carries its own time; a late
        // one happens now.
        d.now = std::max(d.now, a.at);
        Appear(a.started);
    }
    d.now = std::max(d.now, until);
    if (wayOut) {
        // Cleared before the handler is called, since a handler that yields comes back into this
        // function and would set it off again.
        d.wayOutAt.reset();
        // The press matters only while the player has shut input out or hooked it. The event gets
        // value 1 only if a handler is there to take it as well.
        const bool locked = !d.hardwareInput || d.hooked;
        sim::Event e;
        e.kind = sim::Kind::WayOut;
        e.value = locked && d.wayOut ? 1 : 0;
        Record(e);
        // Called last, when the turn's own work is done and the clock stands right.
        if (locked && d.wayOut) d.wayOut();
    }
}

// A call that would wait for a hung program: the real layer gives up after
// its bounded wait.  True when the window's program is hung.
static bool WaitsForHung(Hwnd window) {
    auto it = D().windows.find(window);
    // Only the mark on the very window given counts, so a caller that may hold a child passes
    // TopLevel of it. The player's own windows never count as hung.
    if (it == D().windows.end() || it->second.own || !it->second.hung) return false;
    // The wait is a full turn for the others: windows may appear or go, so iterators taken before
    // it must not be used after a true result.
    LetOthersRun(D().now + sim::kHungWaitMs);
    return true;
}

// Turns an endless loop in the player into a Failure that names the limit. Reaching a limit
// exactly is still allowed.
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
        // WM_QUIT is handed out once for each posting and waits behind the posted messages, which
        // are all taken first.
        d.quitPosted = false;
        *msg = {0, WM_QUIT, static_cast<WParam>(d.quitCode), 0};
        return true;
    }
    // Of the timers that are due the earliest wins, and a tie goes to the older one: two due at 50
    // with orders 3 and 7 fire 3 first.
    Timer* due = nullptr;
    for (Timer& t : d.timers)
        if (t.due <= d.now && (!due || t.due < due->due || (t.due == due->due && t.order < due->order)))
            due = &t;
    if (!due) return false;
    *msg = {due->window, WM_TIMER, due->id, 0};
    // The message is filled in before this point because due points into the vector the erase
    // changes. A periodic timer counts on from now: with interval 10, due at 100 and taken at 125,
    // it is next due at 135, and missed ticks are not made up.
    if (due->paced)
        d.timers.erase(d.timers.begin() + (due - d.timers.data()));  // one tick per setting
    else
        due->due = d.now + std::max(1u, due->interval);  // periodic until killed
    return true;
}

}  // namespace sim::detail

using namespace sim::detail;

// ---- the platform calls --------------------------------------------------------

bool SysRegisterClass(const char* className, unsigned classStyle, SysWndProc proc, int iconId) {
    Desk& d = D();
    // Counted before the checks, so refused registrations count too.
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
    // This mark makes the window the player's: its messages go to the queue, its procedure is
    // called, and SysDestroyWindow accepts it.
    info.own = true;
    info.title = title ? title : "";
    // The name is taken as it was registered, whatever case the caller wrote.
    info.className = cls->name;
    info.module = d.playerModule;
    info.rect = {x, y, x + width, y + height};
    // No frame is taken off: the client area is the full rectangle.
    info.client = info.rect;
    info.style = style;
    info.visible = (style & 0x10000000u) != 0;  // WS_VISIBLE
    info.proc = cls->proc;
    Hwnd window = NewWindow(info);
    // A copy of the window as it was at creation, which CreatedWindows can still show after the
    // window has changed or gone.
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
    // Recorded before the checks, so a call for an unknown or hung window shows in the log as
    // well.
    Record(e);
    auto it = D().windows.find(window);
    // The iterator may be used below because WaitsForHung gives others a turn only when it returns
    // true.
    if (it == D().windows.end() || WaitsForHung(window)) return false;
    bool wasVisible = it->second.visible;
    it->second.visible = showCommand != SW_HIDE;
    it->second.lastShowCommand = showCommand;
    // The result is the earlier visibility, not success: showing a hidden window returns false.
    return wasVisible;
}

void SysUpdateWindow(Hwnd) {}  // a hidden window has nothing to paint

// Zero stands for no window in every call here.
bool SysIsWindow(Hwnd window) { return window != 0 && D().windows.count(window) != 0; }

LResult SysDefWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    // Each call is kept for DefWindowProcCalls, the hit test included.
    D().defProcCalls.push_back({window, message, wParam, lParam});
    // The hit test is the built-in procedure's own.
    if (message == WM_NCHITTEST) return HitTest(window, lParam);
    return D().defProcResult;
}

void SysValidatePaint(Hwnd) { ++D().validatePaintCalls; }

// Never really waits: when nothing is ready it moves the clock to the next thing due and looks
// again. Returns 0 for WM_QUIT and 1 for any other message.
int SysGetMessage(SysMsg* msg) {
    Desk& d = D();
    for (;;) {
        // Inside the loop, so that the time limit is tested after each jump of the clock.
        Guard();
        if (TakeMessage(msg)) return msg->message == WM_QUIT ? 0 : 1;
        if (d.timers.empty())
            throw sim::Failure(
                "hang: SysGetMessage would wait for ever (no message is waiting and no timer runs) at " +
                std::to_string(d.now) + " virtual ms");
        std::uint64_t next = d.timers.front().due;
        for (const Timer& t : d.timers) next = std::min(next, t.due);
        // The way out counts as a wake-up too. At 100 with timers due at 120 and 140 and a way out
        // at 110, the clock goes to 110 first and the loop then looks again.
        if (d.wayOutAt) next = std::min(next, *d.wayOutAt);
        // A way out set for a time already past must not turn the clock back, hence the maximum.
        LetOthersRun(std::max(next, d.now));
    }
}

// An empty look is recorded as a Pump and costs one virtual millisecond, so a polling loop moves
// time on and a runaway one meets the guard. What falls due in that millisecond is found by the
// next call.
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
    // A dialog procedure is called directly, without the dispatch hook.
    if (SysDlgProc dialogProc = it->second.dialogProc) {
        ++d.dispatched;
        return dialogProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    if (!it->second.proc) return 0;
    // Only messages that reach a procedure count towards the guard.
    ++d.dispatched;
    // Copied out because the hook or the procedure may destroy the window, and the iterator with
    // it.
    SysWndProc proc = it->second.proc;
    if (!d.dispatchHook) return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // Both hook calls and the procedure see the same message, even if the caller's one is
    // overwritten meanwhile.
    const SysMsg copy = *msg;
    d.dispatchHook(copy, false);
    const LResult result = proc(copy.hwnd, copy.message, copy.wParam, copy.lParam);
    // Tested again, since the procedure may have taken the hook away.
    if (d.dispatchHook) d.dispatchHook(copy, true);
    return result;
}

// Posts to the player's own windows wait in the queue for TakeMessage; posts to other programs
// wait in the inbox for their next turn. The event is recorded even when the window does not exist
// and the call fails.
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
    // In its next turn the program's reaction gets WM_DESTROY like any other post, and the window
    // goes after that.
    d.inbox.push_back({window, message, wParam, lParam});
    if (message == WM_DESTROY) it->second.destroyPending = true;  // the program closes when it next runs
    return true;
}

bool SysPostUnicodeChar(Hwnd window, std::uint32_t character, LParam lParam) {
    const bool posted = SysPostMessage(window, WM_CHAR, character, lParam);
    // Marks the event just recorded as a Unicode character. This holds only while SysPostMessage
    // records exactly one event on every path, failures included.
    D().log.back().value = 1;
    return posted;
}

void SysSetTextEncoding(bool utf8) { D().utf8Text = utf8; }

// The applications here take every post while the player yields, so going
// ahead changes nothing; the decision is recorded.
void SysPostAhead(bool ahead) {
    sim::Event e;
    e.kind = sim::Kind::PostAhead;
    e.value = ahead ? 1 : 0;
    Record(e);
}

// Sets a flag and queues nothing, so two calls before the next WM_QUIT give one message with the
// later code.
void SysPostQuitMessage(int exitCode) {
    D().quitPosted = true;
    D().quitCode = exitCode;
}

namespace {

// Sets or moves the timer `id` of one of the player's windows.
bool SetTimerDue(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t due, bool paced) {
    Desk& d = D();
    auto it = d.windows.find(window);
    // A timer needs an existing window of the player's.
    if (it == d.windows.end() || !it->second.own) return false;
    for (Timer& t : d.timers) {
        // Window and id together name a timer. Setting it again keeps its place in the order, so
        // ties with other timers come out as before.
        if (t.window == window && t.id == id) {
            t.interval = milliseconds;
            t.due = due;
            t.paced = paced;
            return true;
        }
    }
    d.timers.push_back({window, id, milliseconds, due, d.timerOrder++, paced});
    return true;
}

}  // namespace

bool SysSetTimer(Hwnd window, unsigned id, unsigned milliseconds) {
    Desk& d = D();
    if (d.failSetTimer) return false;
    // Zero counts as one millisecond: set at 200, it is due at 201. A timer set again at each tick
    // therefore still lets the clock move on.
    return SetTimerDue(window, id, milliseconds, d.now + std::max(1u, milliseconds), false);
}

std::uint64_t SysClockMicros() { return D().now * 1000; }

bool SysSetPacedTimer(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t fromMicros) {
    Desk& d = D();
    if (d.failSetTimer) return false;
    // Due the interval after the given start; at once when that has passed.
    const std::uint64_t due = std::max(d.now, fromMicros / 1000 + std::max(1u, milliseconds));
    return SetTimerDue(window, id, milliseconds, due, true);
}

void SysFinePacing(bool on) { D().finePacing = on; }

// Timer messages are made only when taken, so no tick of a killed timer is left waiting in the
// queue.
bool SysKillTimer(Hwnd window, unsigned id) {
    Desk& d = D();
    auto it = std::find_if(d.timers.begin(), d.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == d.timers.end()) return false;
    d.timers.erase(it);
    return true;
}

// ---- window queries -------------------------------------------------------------

Hwnd SysGetActiveWindow() { return D().active; }

Hwnd SysSetActiveWindow(Hwnd window) {
    Desk& d = D();
    sim::Event e;
    e.kind = sim::Kind::SetActive;
    e.window = window;
    Record(e);
    // A hung program keeps the activation from changing, unlike SysSetFocus below, which goes on
    // after the wait.
    if (!SysIsWindow(window) || WaitsForHung(TopLevel(window))) return 0;
    Hwnd previous = d.active;
    // Activation belongs to the top-level window, while the focus goes to the very window given.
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
    // Read before the possible wait, in which a new program may take the focus.
    Hwnd previous = d.focus;
    if (window == 0) {
        // Taking the focus away leaves the active window as it is.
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

// Asking is not free: for a hung program the clock moves on by the bounded wait before the answer
// comes.
bool SysWindowResponds(Hwnd window) { return !WaitsForHung(TopLevel(window)); }

Hwnd SysFindWindow(const char* title) {
    Desk& d = D();
    const std::string wanted = FromEngine(title);
    for (Hwnd w : d.zorder) {
        const sim::WindowInfo& info = d.windows[w];
        // The z-order runs from the top, so the topmost match wins, hidden windows included. A
        // null title matches the first window without a parent.
        if (info.parent == 0 && (!title || EqualNoCase(info.title, wanted))) return w;
    }
    return 0;
}

Hwnd SysGetParent(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? 0 : it->second.parent;
}

int SysGetWindowTitle(Hwnd window, char* buffer, int size) {
    if (size <= 0) return 0;
    // Emptied first, so the caller has a valid string even for an unknown window.
    buffer[0] = '\0';
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return 0;
    return ToEngine(it->second.title, buffer, size);
}

int SysGetWindowModuleFileName(Hwnd window, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return 0;
    // Unlike the title, the module name is copied byte by byte without a change of encoding.
    const std::string& module = it->second.module;
    int n = std::min<int>(static_cast<int>(module.size()), size - 1);
    module.copy(buffer, n);
    buffer[n] = '\0';
    return n;
}

bool SysGetClientRect(Hwnd window, SysRect* rect) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return false;
    // The stored area is in screen coordinates and the result starts at zero: 10, 20, 110, 70
    // gives 0, 0, 100, 50.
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

// Adds the client area's corner, and SysScreenToClient takes it off again. For an unknown window
// both leave the point as it was.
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

static bool Contains(const SysRect& r, SysPoint p) {
    // The right and bottom edges are outside, so two rectangles side by side never both hold a
    // point.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Needs both the style and a parent. A window with a parent but without WS_CHILD ranks with the
// top-level ones here, though SysGetParent still reports its parent.
static bool IsChild(const sim::WindowInfo& info) { return (info.style & WS_CHILD) && info.parent; }

// Whether the system lists the window among those under the point: shown,
// not a disabled child, the point within its rectangle.
static bool Listed(const sim::WindowInfo& info, SysPoint point) {
    return info.visible && (info.enabled || !IsChild(info)) && Contains(info.rect, point);
}

// The first window the system lists under the point: the topmost listed
// top-level window, then its topmost listed child while the point lies in
// an enabled window's client area, down to the deepest.
Hwnd SysWindowFromPoint(SysPoint point) {
    Desk& d = D();
    Hwnd found = 0;
    for (Hwnd w : d.zorder) {
        const sim::WindowInfo& info = d.windows[w];
        if (!IsChild(info) && Listed(info, point)) {
            found = w;
            break;
        }
    }
    while (found) {
        const sim::WindowInfo& parent = d.windows[found];
        // A disabled window, or a point on its frame, ends the descent, and that window itself is
        // the answer.
        if (!parent.enabled || !Contains(parent.client, point)) break;
        Hwnd child = 0;
        for (Hwnd w : d.zorder) {
            const sim::WindowInfo& info = d.windows[w];
            if (IsChild(info) && info.parent == found && Listed(info, point)) {
                child = w;
                break;
            }
        }
        if (!child) break;
        found = child;
    }
    return found;
}

Hwnd SysGetCapture(Hwnd, bool* menuMode) {
    Desk& d = D();
    // A capture whose window has been destroyed is dropped here, on the next question.
    if (d.capture && !d.windows.count(d.capture)) d.capture = 0;
    *menuMode = d.capture && d.captureMenuMode;
    return d.capture;
}

int SysHitTest(Hwnd window, SysPoint screen) {
    Desk& d = D();
    auto it = d.windows.find(window);
    if (it == d.windows.end()) return HTCLIENT;
    // Packs y into the upper and x into the lower 16 bits. The step through 16 bits keeps the sign
    // of a negative x out of y: x = -5 and y = 300 give 0x012CFFFB.
    const LParam at = static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.y)) << 16) |
                                          static_cast<std::uint16_t>(screen.x));
    if (it->second.own) return static_cast<int>(SysSendMessage(window, WM_NCHITTEST, 0, at));
    // The mark is looked up on the top-level window, so a child of a hung program costs the wait
    // as well.
    if (d.windows[TopLevel(window)].hung) {
        LetOthersRun(d.now + sim::kHitTestWaitMs);
        return HTCLIENT;
    }
    const sim::WindowInfo& info = it->second;
    // Parts set for the window come before the rules by class, and the first part that holds the
    // point decides.
    for (const sim::HitPart& part : info.hitParts)
        if (Contains(part.rect, screen)) return part.code;
    // Group boxes and labels without SS_NOTIFY let the point through to what lies beneath, as the
    // standard controls do.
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
    // Uses the same test as SiblingOf, so a window with a parent but no WS_CHILD is walked among
    // the top-level windows.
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
    // A thread set on the window itself comes first, then 1 for the player's windows. Otherwise
    // the top-level window decides, with its handle as the number if it has no thread, so a tree
    // without set threads shares one number.
    if (it->second.thread) return it->second.thread;
    if (it->second.own) return 1;
    const Hwnd top = TopLevel(window);
    const sim::WindowInfo& info = d.windows[top];
    return info.thread ? info.thread : static_cast<unsigned>(top);
}

// ---- the controls for tests ------------------------------------------------------

namespace sim {

// Each form puts the high bits in the lead byte and six bits in every byte after it: 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8FromCp1252(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        // Only 0x80 to 0x9F need the table; other bytes are their own code points, so 0xE9 becomes
        // C3 A9.
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? detail::kCp1252High[c - 0x80] : c);
    }
    return out;
}

const std::vector<Event>& Log() { return D().log; }
std::size_t LogSize() { return D().log.size(); }
void ClearLog() { D().log.clear(); }

void Note(const std::string& text) {
    Event e;
    e.kind = Kind::Note;
    e.text = text;
    Record(e);
}

void SetReaction(Reaction reaction) { D().reaction = std::move(reaction); }
void SetDispatchHook(DispatchHook hook) { D().dispatchHook = std::move(hook); }
const std::vector<WindowInfo>& CreatedWindows() { return D().created; }

// The mark is an earlier LogSize, and an empty list of kinds means every kind. ClearLog makes
// older marks useless, as positions start from zero again.
std::vector<Event> Since(std::size_t mark, std::initializer_list<Kind> kinds) {
    std::vector<Event> out;
    const std::vector<Event>& log = D().log;
    for (std::size_t i = mark; i < log.size(); ++i)
        if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), log[i].kind) != kinds.end())
            out.push_back(log[i]);
    return out;
}

void ResetDesk() {
    // Clock, handles, windows, hooks and limits all go back to their first values; handles kept
    // from before may then name new windows.
    D() = Desk{};
    SetRecordedInput({});
}

void SetPlayerInstance(SysInstance instance) { D().instance = instance; }

void SetCapture(Hwnd window, bool menuMode) {
    D().capture = window;
    D().captureMenuMode = menuMode;
}

std::uint64_t Now() { return D().now; }
bool FinePacing() { return D().finePacing; }
// Gives the other programs their turn on the way, but dispatches none of the player's messages.
void Advance(std::uint64_t ms) { LetOthersRun(D().now + ms); }
void SetGuards(std::uint64_t maxVirtualMs, std::uint64_t maxDispatched) {
    D().maxVirtualMs = maxVirtualMs;
    D().maxDispatched = maxDispatched;
}
std::uint64_t DispatchedCount() { return D().dispatched; }
const std::vector<std::string>& PropsLeftAtDestruction() { return D().propsLeft; }

// Adds a window that is not the player's, on top of the z-order. Unlike a program that appears, it
// does not take activation or focus.
Hwnd AddWindow(const WindowSpec& wanted) {
    WindowInfo info;
    info.title = wanted.title;
    info.className = wanted.className;
    info.module = wanted.module;
    info.parent = wanted.parent;
    info.rect = wanted.rect;
    info.client = wanted.client.value_or(wanted.rect);
    info.visible = wanted.visible;
    info.style = wanted.style;
    info.enabled = wanted.enabled;
    info.thread = wanted.thread;
    info.hitParts = wanted.hitParts;
    info.id = wanted.id;
    return NewWindow(info);
}

void RemoveWindow(Hwnd window) {
    // Destroys without WM_DESTROY or WM_NCDESTROY, even when the window is the player's.
    if (Exists(window)) DestroyTree(window, false);
}

// Points into the desk itself, so the result must not be kept across the window's destruction or a
// reset.
const WindowInfo* Window(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? nullptr : &it->second;
}

bool Exists(Hwnd window) { return SysIsWindow(window); }

std::vector<Hwnd> OwnWindows() {
    std::vector<Hwnd> out;
    for (auto& [handle, info] : D().windows)
        if (info.own) out.push_back(handle);
    return out;
}

void SetActive(Hwnd window) { D().active = window; }
void SetHung(Hwnd window, bool hung) {
    auto it = D().windows.find(window);
    // The mark belongs on a top-level window, since most waits look it up there.
    if (it != D().windows.end()) it->second.hung = hung;
}
// A point on the virtual clock, not a delay. It takes effect in the first turn that reaches it.
void PressWayOutAt(std::uint64_t ms) { D().wayOutAt = ms; }
// Unlike SysSetFocus, this records no event and never waits for a hung program.
void SetFocus(Hwnd window) {
    D().focus = window;
    if (window) D().active = TopLevel(window);
}
Hwnd Active() { return D().active; }
Hwnd Focus() { return D().focus; }
void SetPlayerModule(const std::string& module) { D().playerModule = module; }

std::vector<ClassInfo> Classes() { return D().classes; }
int RegisterClassCalls() { return D().registerClassCalls; }

std::vector<TimerInfo> Timers() {
    std::vector<TimerInfo> out;
    // Copies, so the list stays as it was when timers fire or are killed later.
    for (const Timer& t : D().timers) out.push_back({t.window, t.id, t.interval, t.due, t.paced});
    return out;
}

std::optional<TimerInfo> FindTimer(Hwnd window, unsigned id) {
    for (const Timer& t : D().timers)
        if (t.window == window && t.id == id) return TimerInfo{t.window, t.id, t.interval, t.due, t.paced};
    return std::nullopt;
}

std::size_t QueuedMessages() { return D().queue.size(); }
// True from SysPostQuitMessage until TakeMessage has handed out WM_QUIT.
bool QuitPosted() { return D().quitPosted; }
const std::vector<DefProcCall>& DefWindowProcCalls() { return D().defProcCalls; }
void SetDefWindowProcResult(LResult result) { D().defProcResult = result; }
int ValidatePaintCalls() { return D().validatePaintCalls; }

void FailRegisterClass(bool fail) { D().failRegisterClass = fail; }
void FailCreateWindow(bool fail) { D().failCreateWindow = fail; }
void FailSetTimer(bool fail) { D().failSetTimer = fail; }

}  // namespace sim
