// The loop that the recorder and the picker share: kvhook.dll's watch of the
// user's input (posts that swallow nothing) delivered to a message-only window.
#pragma once

#include <windows.h>

// Makes a message-only window of `className` with `proc`, starts the watch
// on it, calls `start(window)` once the watch runs, then pumps until *done;
// the timer `timerId` ticks every `everyMs` on that window meanwhile.  False
// when kvhook.dll, its watch or the window cannot be had (nothing runs then).
bool RunInputWatch(WNDPROC proc, const wchar_t* className, UINT_PTR timerId, UINT everyMs, const bool* done,
                   void (*start)(HWND window, void* context), void* context);
