// The loop that the recorder and the picker share: the user's input watched
// without swallowing anything and handed to a message-only window, either by
// kvhook.dll's low-level hooks or by raw input, until the watch is done.
#pragma once

#include <windows.h>

// How the input is collected.  HOOK: kvhook.dll's low-level keyboard and
// mouse hooks.  RAW: raw input for the keyboard and the mouse, delivered
// while any window is in front (under Wine a hook call costs several
// round trips to the server for each key, a raw input message fewer).
enum class InputWay { HOOK, RAW };

// The way named by the environment variable KORVEL_INPUT_WATCH ("hook" or
// "raw"); RAW when it is unset.  Anything else is false, with *way left as
// it was.
bool InputWayFromEnvironment(InputWay* way);

// Makes a message-only window of `className` with `proc`, starts the watch
// on it, calls `start(window)` once the watch runs, then pumps until *done;
// the timer `timerId` ticks every `everyMs` on that window meanwhile.  Either
// way `proc` is handed KVWATCH_KEY and KVWATCH_BUTTON (kvhook.h) as the hook
// hands them; with raw input the time of the input is GetMessageTime's
// while `proc` runs.  False when the watch or the window cannot be had (nothing
// runs then).
bool RunInputWatch(InputWay way, WNDPROC proc, const wchar_t* className, UINT_PTR timerId, UINT everyMs,
                   const bool* done, void (*start)(HWND window, void* context), void* context);
