// kvpace.exe MODE TITLE COUNT: the bare loops that bench/wine_typing.py
// measures the player against.  Each posts COUNT WM_CHAR 'k' (bit 25 set,
// like the player's) to the focused window of the window titled TITLE, one
// per tick of its pace:
//   settimer   SetTimer(1), killed and set again at every tick, as the
//              player's StepTimer was
//   waitable   a high-resolution waitable timer of 1 ms
//   sleep      timeBeginPeriod(1) and Sleep(1)
//   waitnull   the waitable timer, the interval measured from the start of
//              each tick, and after each post two WM_NULL round trips to the
//              target, as the player's yield made them
// Prints "posted=N ms=T" when done.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cwchar>
#include <string>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

HWND FocusOf(HWND top) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return top;
}

void Post(HWND target) { PostMessageW(target, WM_CHAR, 'k', 0xC2000001 | (0x25 << 16)); }

double Now() {
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER x;
        QueryPerformanceFrequency(&x);
        return x;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

}  // namespace

// The entry with the wide command line (-municode); no header declares it.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: kvpace settimer|waitable|sleep|waitnull TITLE COUNT\n", stderr);
        return 2;
    }
    const std::wstring mode = argv[1];
    HWND top = FindWindowW(nullptr, argv[2]);
    const int count = _wtoi(argv[3]);
    if (!top || count <= 0) {
        std::fputs("kvpace: no such window\n", stderr);
        return 1;
    }
    HWND target = FocusOf(top);
    const double start = Now();
    int posted = 0;
    if (mode == L"settimer") {
        MSG msg;
        UINT_PTR id = SetTimer(nullptr, 0, 1, nullptr);
        while (posted < count && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != WM_TIMER) continue;
            KillTimer(nullptr, id);
            Post(target);
            ++posted;
            id = SetTimer(nullptr, 0, 1, nullptr);
        }
    } else if (mode == L"waitable" || mode == L"waitnull") {
        HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                              TIMER_ALL_ACCESS);
        if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        const bool waitNull = mode == L"waitnull";
        LARGE_INTEGER due;
        due.QuadPart = -10000;  // 1 ms
        for (; posted < count; ++posted) {
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);  // from the tick's start
            Post(target);
            if (waitNull)
                for (int trip = 0; trip < 2; ++trip) {
                    DWORD_PTR result;
                    SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 250, &result);
                }
            WaitForSingleObject(timer, INFINITE);
        }
    } else if (mode == L"sleep") {
        timeBeginPeriod(1);
        for (; posted < count; ++posted) {
            Post(target);
            Sleep(1);
        }
        timeEndPeriod(1);
    } else {
        std::fputs("kvpace: unknown mode\n", stderr);
        return 2;
    }
    std::printf("posted=%d ms=%.1f\n", posted, Now() - start);
    return 0;
}
