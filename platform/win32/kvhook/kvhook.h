// The companion input-hook library.  The player imports both entries by
// ordinal (6 and 4); the names are exported too, for tools that look them up.
#pragma once

#include <windows.h>

#ifdef KVHOOK_BUILDING
#define KVHOOK_API extern "C" __declspec(dllexport)
#else
#define KVHOOK_API extern "C" __declspec(dllimport)
#endif

// While installed, only the input meant for the windows of the thread that
// owns `window` gets through: keys while one of its windows is foreground,
// mouse buttons over its windows, and every mouse move.  Installing again
// only re-targets the hook; it returns whether the hook is in place.
KVHOOK_API BOOL WINAPI HookInput(HWND window);

// Removes the hook; harmless when none is installed.
KVHOOK_API BOOL WINAPI UnhookInput(void);
