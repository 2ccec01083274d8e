// Timers of the simulated desktop: the player's timers, the paced timer,
// the clock (the virtual one) and the timer resolution.
#include <algorithm>

#include "platform/sim/state.h"

using namespace sim::detail;

namespace {

// Sets or moves the timer `id` of one of the player's windows.
bool SetTimerDue(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t due, bool paced) {
    Desk& d = D();
    auto it = d.windows.find(window);
    if (it == d.windows.end() || !it->second.own) return false;
    for (Timer& t : d.timers) {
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

bool SysKillTimer(Hwnd window, unsigned id) {
    Desk& d = D();
    auto it = std::find_if(d.timers.begin(), d.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == d.timers.end()) return false;
    d.timers.erase(it);
    return true;
}
