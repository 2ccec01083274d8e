// Timers: the system's, the paced timer of fine steps, the clock and the timer resolution.
#include "platform/win32/win32_internal.h"

#include <mmsystem.h>

#include <algorithm>

// SetTimer never ticks more often than about every 10 ms.  A paced timer is
// a waitable timer of high resolution, one per slot, that a thread of its
// own waits on; when one is due the thread posts kPacedTick to the window,
// and the window's trampoline hands it to the engine's procedure as the
// WM_TIMER of the timer's id.  Every setting has a serial number that its
// tick carries: a tick of a setting killed or replaced since it was posted
// is dropped, so the procedure gets one WM_TIMER per setting and none after
// a kill, in whichever message loop it arrives.
//
// Between the timer's moment and the procedure's WM_TIMER lie the thread's
// wake-up and the post (under Wine about 0.7 ms, 14% of a 5 ms pace).  The
// thread therefore aims that much early: it keeps a running mean of how late
// its ticks reach the procedure and subtracts it, so that the ticks arrive
// on time on average, without spinning.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int kPacedSlots = 4;

struct PacedSlot {
    HWND window;         // null: the slot is free
    UINT id;
    std::uint64_t aim;   // SysClockMicros: when to post, the moment less the usual delay
    LPARAM serial;       // of the current setting
    bool waiting;        // not yet posted
    bool byThread;       // posted by the thread at its aim (not at once by the setting)
    HANDLE timer;
};
constexpr std::int64_t kMaxDelayMicros = 3000;
CRITICAL_SECTION g_pacedLock;
PacedSlot g_paced[kPacedSlots];
LPARAM g_pacedSerial;
std::int64_t g_pacedDelay;  // running mean of the delay from aim to procedure, microseconds
bool g_finePacing;

// Waits `micros` on the slot's timer (relative time, 100 ns units).
void WaitOnSlot(PacedSlot& slot, std::uint64_t micros) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(micros * 10);
    SetWaitableTimer(slot.timer, &due, 0, nullptr, nullptr, FALSE);
}

// Posts the slot's tick when its aim has come, else waits again for the
// rest: a timer that signals a little early loses nothing.  Called with the
// lock.
void PostIfDue(PacedSlot& slot, bool byThread) {
    if (!slot.window || !slot.waiting) return;
    const std::uint64_t now = SysClockMicros();
    if (now < slot.aim) {
        WaitOnSlot(slot, slot.aim - now);
        return;
    }
    slot.waiting = false;
    slot.byThread = byThread;
    PostMessageA(slot.window, kPacedTick, slot.id, slot.serial);
}

DWORD WINAPI PacedThread(void*) {
    HANDLE timers[kPacedSlots];
    for (int i = 0; i < kPacedSlots; ++i) timers[i] = g_paced[i].timer;
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(kPacedSlots, timers, FALSE, INFINITE);
        if (woke >= WAIT_OBJECT_0 + kPacedSlots) return 1;
        EnterCriticalSection(&g_pacedLock);
        PostIfDue(g_paced[woke - WAIT_OBJECT_0], true);
        LeaveCriticalSection(&g_pacedLock);
    }
}

bool StartPacing() {
    if (g_pacedReady) return true;
    InitializeCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        slot.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
        // Without the high-resolution flag the timer follows the system's
        // timer resolution, which SysFinePacing raises.
        if (!slot.timer) slot.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (!slot.timer) return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, PacedThread, nullptr, 0, nullptr);
    if (!thread) return false;
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    CloseHandle(thread);
    g_pacedReady = true;
    return true;
}

}  // namespace

bool g_pacedReady;

// Frees the slots of (window, id), or of every id of the window when
// `everyId`.  Returns whether one was set.
bool KillPaced(HWND window, UINT id, bool everyId) {
    if (!g_pacedReady) return false;
    bool found = false;
    EnterCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        if (slot.window == window && (everyId || slot.id == id)) {
            CancelWaitableTimer(slot.timer);
            slot.window = nullptr;
            found = true;
        }
    }
    LeaveCriticalSection(&g_pacedLock);
    return found;
}

// Whether a posted kPacedTick is the tick of the timer's current setting;
// taking it frees the slot.
bool TakePacedTick(HWND window, WPARAM id, LPARAM serial) {
    bool current = false;
    EnterCriticalSection(&g_pacedLock);
    for (PacedSlot& slot : g_paced) {
        if (slot.window == window && slot.id == id && slot.serial == serial && !slot.waiting) {
            slot.window = nullptr;
            current = true;
            if (slot.byThread) {
                const std::int64_t late = static_cast<std::int64_t>(SysClockMicros() - slot.aim);
                g_pacedDelay += (std::min(std::max(late, std::int64_t{0}), kMaxDelayMicros) - g_pacedDelay) / 8;
            }
        }
    }
    LeaveCriticalSection(&g_pacedLock);
    return current;
}

bool SysSetTimer(Hwnd window, unsigned id, unsigned milliseconds) {
    return SetTimer(H(window), id, milliseconds, nullptr) != 0;
}

bool SysKillTimer(Hwnd window, unsigned id) {
    const bool paced = KillPaced(H(window), id, false);
    return KillTimer(H(window), id) || paced;
}

std::uint64_t SysClockMicros() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const std::uint64_t c = static_cast<std::uint64_t>(count.QuadPart);
    const std::uint64_t f = static_cast<std::uint64_t>(frequency);
    return c / f * 1'000'000 + c % f * 1'000'000 / f;
}

bool SysSetPacedTimer(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t fromMicros) {
    HWND w = H(window);
    if (!IsWindow(w) || GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return false;
    if (!StartPacing()) return false;
    EnterCriticalSection(&g_pacedLock);
    PacedSlot* slot = nullptr;
    for (PacedSlot& s : g_paced)
        if (s.window == w && s.id == id) slot = &s;
    for (PacedSlot& s : g_paced)
        if (!slot && !s.window) slot = &s;
    if (slot) {
        slot->window = w;
        slot->id = id;
        const std::uint64_t due = fromMicros + std::uint64_t{milliseconds ? milliseconds : 1u} * 1000;
        slot->aim = due - std::min<std::uint64_t>(due, static_cast<std::uint64_t>(g_pacedDelay));
        slot->serial = ++g_pacedSerial;
        slot->waiting = true;
        PostIfDue(*slot, false);  // posts at once when the moment has passed
    }
    LeaveCriticalSection(&g_pacedLock);
    return slot != nullptr;
}

void SysFinePacing(bool on) {
    if (on == g_finePacing) return;
    if (on ? timeBeginPeriod(1) == TIMERR_NOERROR : timeEndPeriod(1) == TIMERR_NOERROR) g_finePacing = on;
}
