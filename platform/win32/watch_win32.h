// The loop that the recorder and the picker share: the user's input watched
// without swallowing anything and handed to a message-only window, either by
// kvhook.dll's low-level hooks or by raw input, until the watch is done.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// How the input is collected.  Hook: kvhook.dll's low-level keyboard and
// mouse hooks.  Raw: raw input for the keyboard and the mouse, delivered
// while any window is in front (under Wine a hook call costs several
// round trips to the server for each key, a raw input message fewer).
enum class InputWay { Hook, Raw };

// Two Escapes within this end a watch (the recorder's and the picker's).
constexpr DWORD kStopWithinMs = 1000;

// The way named by the environment variable KORVEL_INPUT_WATCH ("hook" or
// "raw"); Raw when it is unset.  Anything else is false, with *way left as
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

// controls_win32.cpp: the control under a screen point as a person's click
// there finds it (an open menu's item, a menu bar's item, a child window);
// false over no control (a top-level window's own client area).  The
// recorder asks after the press has reached the program, which may have
// closed what was pressed (a menu's item chosen, a dialog's button pressed
// by a quick click): a press at `pressedAt` (GetTickCount's clock) where
// the cursor rested at the watch's last tick before it (NoteOpenMenus, at
// most a second before) takes what was under it then, when that is gone or
// another now; a press on no control takes an open menu's item from the
// copy of the open menus, while no tick has seen the menus closed since.
// The picker, which asks at once, leaves out the time.
bool ControlUnder(POINT point, SysControl* control, DWORD pressedAt = 0);
// At the watch's every tick, which comes after the input waiting in the
// watch's queue: notes the control under the cursor, and copies the open
// menus of the window in front while its thread is in a menu (the copy is
// dropped once no menu is open).
void NoteOpenMenus();
