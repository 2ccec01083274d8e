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

// The recorder's watch, exported by name only: low-level hooks that let all
// input pass and hand each key and button to `window` (sent when the hook
// runs on the window's thread, as it does when that thread installed it,
// else posted; KVWATCH_KEY: wParam
// the virtual key, bit 31 of lParam set on a release, which is posted for
// Shift, Control, Alt and Escape only; KVWATCH_BUTTON:
// wParam the mouse message, lParam the point, x in the low and y in the
// high 16 bits, signed).  UnwatchInput removes them.
#define KVWATCH_KEY (WM_APP + 0x4B1)
#define KVWATCH_BUTTON (WM_APP + 0x4B2)
KVHOOK_API BOOL WINAPI WatchInput(HWND window);
KVHOOK_API BOOL WINAPI UnwatchInput(void);

// The recorder's characters, exported by name only: a WH_GETMESSAGE hook
// procedure that the recorder installs for every thread, so that it is run
// in the programs the author types into.  Each WM_CHAR and WM_DEADCHAR a
// thread takes out of its queue is posted to the recorder's message-only
// window (class KVWATCH_CLASS) as KVWATCH_CHAR: wParam the UTF-16 unit in the
// low 16 bits, the virtual key of the key press taken before it in bits
// 16-31, bit 32 set for a dead key; lParam the message time of that key
// press.  The characters are the ones the program's own translation made of
// the keys, whatever its keyboard layout or the keys' mapping.
#define KVWATCH_CHAR (WM_APP + 0x4B3)
#define KVWATCH_CLASS L"KorvelRecorderCharacters"
KVHOOK_API LRESULT CALLBACK CharacterTaken(int code, WPARAM wParam, LPARAM lParam);

// The player's yield, exported by name only: a WH_GETMESSAGE hook procedure
// that the player installs on a thread it posts keys to.  When that thread
// takes the player's mark (a posted WM_NULL with wParam KVMARK_WPARAM, lParam
// the player's process id in the high and a serial number in the low 32
// bits) out of its queue, every message posted before the mark has been
// handled; the procedure writes the serial into the player's mapping
// KVMARK_NAME with the process id, and sets the event of the same name with
// ".set" appended.
#define KVMARK_WPARAM 0x4B564D4Bu
#define KVMARK_NAME L"Local\\KorvelMark."
KVHOOK_API LRESULT CALLBACK MarkTaken(int code, WPARAM wParam, LPARAM lParam);

// The menus of another program, exported by name only: a WH_CALLWNDPROC hook
// procedure that a caller installs on the thread of a window whose menus it
// wants to read (a program's menus are its own, so only its own threads can
// read them).  When that thread is sent the message named KVMENU_MESSAGE
// (wParam the caller's process id), the procedure writes the items of the
// window's menu bar and of every menu the thread shows open into the
// caller's mapping KVMENU_NAME with that id: a KvMenuList.
#define KVMENU_MESSAGE L"KorvelMenuQuery"
#define KVMENU_NAME L"Local\\KorvelMenus."
constexpr int kKvMenuItems = 96;
struct KvMenuItem {
    int open;        // 0: an item of the menu bar; 1: of an open menu
    UINT id;         // the menu bar item's position; the open menu item's command ID
    RECT rect;       // screen pixels
    wchar_t text[128];  // as the menu holds it, "&" and the shortcut after a tab included
};
struct KvMenuList {
    LONG serial;  // raised once the list is written
    int count;
    KvMenuItem items[kKvMenuItems];
};
KVHOOK_API LRESULT CALLBACK MenuQuery(int code, WPARAM wParam, LPARAM lParam);
