// Yielding: the player waits until the programs it posted to have handled its posts.
#include "platform/win32/win32_internal.h"

#include <cstring>

#include "platform/win32/kvhook/kvhook.h"

// PeekMessage on the cooperative platform lets the other applications run
// until they have handled what the player posted to them; the engine relies
// on that (a key must be translated while the posted Shift is still set, and
// characters must arrive in order).  Here the player posts its mark after
// the messages to each thread it has posted to since the last yield, and
// waits until that thread takes the mark from its queue (kvhook's MarkTaken,
// a WH_GETMESSAGE hook on the thread, reports it): by then the thread has
// handled everything posted before it, and a key it translated has put its
// character in the queue ahead of anything the player posts next.
//
// WM_NULL round trips do not tell this: a receiver answers every sent
// message that is waiting before it takes its next posted one, so quick
// round trips all come back at once (at a 1 ms pace notepad under Wine took
// a blank after the next letter, and a Shift letter after the Shift was
// released).  They remain the fallback where the hook cannot be set (one
// round trip more than the messages posted).

namespace {

struct PendingPosts {
    HWND window;   // the latest window of the thread posted to
    DWORD thread;
    int count;
};
constexpr int kPendingThreads = 8;
constexpr UINT kRoundTripTimeoutMs = 250;  // a busy receiver is not waited for longer
PendingPosts g_pending[kPendingThreads];
int g_pendingThreads;

}  // namespace

void NotePost(HWND window) {
    const DWORD thread = ThreadOf(window);
    if (!thread || thread == GetCurrentThreadId()) return;  // our own pump handles those
    for (int i = 0; i < g_pendingThreads; ++i) {
        if (g_pending[i].thread == thread) {
            g_pending[i].window = window;
            ++g_pending[i].count;
            return;
        }
    }
    if (g_pendingThreads == kPendingThreads) {
        ++g_pending[kPendingThreads - 1].count;  // rare; an extra round trip is harmless
        return;
    }
    g_pending[g_pendingThreads++] = PendingPosts{window, thread, 1};
}

namespace {

struct MarkHook {
    DWORD thread;
    HHOOK hook;  // null: it could not be set, round trips instead
};
constexpr int kMarkHooks = 32;
MarkHook g_markHooks[kMarkHooks];
int g_markHookCount;
HANDLE g_markEvent;
volatile LONG* g_markTaken;  // the serial of the last mark taken, written by the hook
LONG g_markSerial;

bool StartMarks() {
    static bool tried, ready;
    if (tried) return ready;
    tried = true;
    wchar_t name[64];
    wsprintfW(name, L"%s%lu", KVMARK_NAME, static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    if (!mapping) return false;
    g_markTaken = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    lstrcatW(name, L".set");
    g_markEvent = CreateEventW(nullptr, FALSE, FALSE, name);
    ready = g_markTaken && g_markEvent;
    return ready;
}

// The mark hook on `thread`, set at the first yield to it.
HHOOK MarkHookOf(DWORD thread) {
    for (int i = 0; i < g_markHookCount; ++i)
        if (g_markHooks[i].thread == thread) return g_markHooks[i].hook;
    HHOOK hook = nullptr;
    HMODULE library = GetModuleHandleA("kvhook.dll");
    auto proc = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "MarkTaken"))) : nullptr;
    if (proc && StartMarks()) hook = SetWindowsHookExW(WH_GETMESSAGE, proc, library, thread);
    if (g_markHookCount == kMarkHooks) {  // rare: forget the oldest
        if (g_markHooks[0].hook) UnhookWindowsHookEx(g_markHooks[0].hook);
        std::memmove(g_markHooks, g_markHooks + 1, sizeof g_markHooks - sizeof g_markHooks[0]);
        --g_markHookCount;
    }
    g_markHooks[g_markHookCount++] = MarkHook{thread, hook};
    return hook;
}

// Whether the mark of `serial` (or a later one) has been taken: marks to one
// thread are taken in the order they were posted.
bool MarkTakenSince(LONG serial) { return *g_markTaken - serial >= 0; }

// Waits until the thread has taken the mark of `serial`; a receiver that
// takes no mark for 250 ms is not waited for longer.  Messages sent to us
// meanwhile are handled.
void WaitForSerial(LONG serial) {
    DWORD start = GetTickCount();
    LONG seen = *g_markTaken;
    while (!MarkTakenSince(serial)) {
        if (*g_markTaken != seen) {  // it is taking the marks before: still busy, not hung
            seen = *g_markTaken;
            start = GetTickCount();
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= kRoundTripTimeoutMs) break;
        if (MsgWaitForMultipleObjects(1, &g_markEvent, FALSE, kRoundTripTimeoutMs - waited,
                                      QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG sent;
            PeekMessageA(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

// Posts the mark to `window`; its serial, or 0 when no mark could be posted.
LONG PostMark(HWND window) {
    const LONG serial = ++g_markSerial & 0x7FFFFFFF;
    const LPARAM mark = static_cast<LPARAM>((static_cast<unsigned long long>(GetCurrentProcessId()) << 32) |
                                            static_cast<unsigned long>(serial));
    return PostMessageA(window, WM_NULL, KVMARK_WPARAM, mark) ? serial : 0;
}

// Posts the mark to `window` and waits until its thread has taken it; false
// when no mark could be posted.
bool WaitForMark(HWND window) {
    const LONG serial = PostMark(window);
    if (!serial) return false;
    WaitForSerial(serial);
    return true;
}

// Posting ahead: the engine says when the posts up to the next yield
// continue a run of plain characters into one window (SysPostAhead).  Such
// posts are not waited for; every kMarkEvery-th of them is followed by a
// mark (a mark costs the receiver a little: most of the time between
// characters is the receiver's), and while the receiver has taken all but
// the last kAheadMarks marks the run goes on.  When it falls further
// behind, the yield waits until it has taken the earlier ones, so that it
// never runs dry while the run goes on (a target with an empty queue
// repaints between characters).  Every other yield, and
// SysPostAhead(false), first waits until the receiver has taken every post
// left pending, behind a mark of its own where the last posts have none.
constexpr int kMarkEvery = 4;
constexpr LONG kAheadMarks = 4;  // a lead of at most 19 characters
bool g_postAhead;        // the posts since the last yield may go ahead
DWORD g_aheadThread;     // the thread with posts left pending, 0 for none
HWND g_aheadWindow;      // the window of the last of them
LONG g_aheadSerial;      // the last mark posted after them, 0 for none yet
int g_aheadUnmarked;     // posts after that mark

void WaitForPostsAhead() {
    if (!g_aheadThread) return;
    g_aheadThread = 0;
    if (g_aheadUnmarked) {
        g_aheadUnmarked = 0;
        if (!IsHungAppWindow(g_aheadWindow))
            if (const LONG serial = PostMark(g_aheadWindow)) g_aheadSerial = serial;
    }
    if (g_aheadSerial) WaitForSerial(g_aheadSerial);
}

// The yield of a post ahead; false when the receiver must be waited for as always.
bool YieldAhead(const PendingPosts& posts) {
    if (g_aheadThread && g_aheadThread != posts.thread) WaitForPostsAhead();
    if (IsHungAppWindow(posts.window) || !MarkHookOf(posts.thread)) return false;
    if (!g_aheadThread) {
        g_aheadThread = posts.thread;
        g_aheadSerial = 0;
        g_aheadUnmarked = 0;
    }
    g_aheadWindow = posts.window;
    if (++g_aheadUnmarked < kMarkEvery) return true;
    const LONG serial = PostMark(posts.window);
    if (!serial) return true;  // the next yield tries again; a drain waits for the window to go
    g_aheadUnmarked = 0;
    g_aheadSerial = serial;
    if (!MarkTakenSince(serial - kAheadMarks)) WaitForSerial(serial - kAheadMarks);  // it falls behind
    return true;
}

}  // namespace

void YieldToOthers() {
    // Waits dispatch messages sent to us, which may post again: work on a copy.
    PendingPosts pending[kPendingThreads];
    const int threads = g_pendingThreads;
    std::memcpy(pending, g_pending, sizeof pending);
    g_pendingThreads = 0;
    const bool ahead = g_postAhead && threads == 1;
    g_postAhead = false;
    if (ahead && YieldAhead(pending[0])) return;
    WaitForPostsAhead();
    for (int i = 0; i < threads; ++i) {
        if (IsHungAppWindow(pending[i].window)) continue;
        if (MarkHookOf(pending[i].thread) && WaitForMark(pending[i].window)) continue;
        for (int trip = 0; trip <= pending[i].count; ++trip) {
            DWORD_PTR result;
            if (!SendMessageTimeoutA(pending[i].window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                     kRoundTripTimeoutMs, &result))
                break;
        }
    }
    // Nothing posted: give the time away briefly instead of spinning, but wake
    // at once for a message of our own.
    if (threads == 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
}

// KORVEL_POST_AHEAD=0 in the environment keeps the full wait after every
// post (to compare, or for a target that would need it).
void SysPostAhead(bool ahead) {
    static const bool allowed = [] {
        char value[4];
        const DWORD n = GetEnvironmentVariableA("KORVEL_POST_AHEAD", value, sizeof value);
        return !(n == 1 && value[0] == '0');
    }();
    if (!ahead) WaitForPostsAhead();
    g_postAhead = ahead && allowed;
}
