// What the player holds on the desktop at this moment, kept in memory that
// it shares with its guard, kvguard.exe.  The player writes it as it goes;
// the guard reads it once the player's process has ended.
#pragma once

#include <windows.h>

struct GuardRecord {
    volatile LONG ended;         // 1: the player ended by itself and has cleaned up
    volatile DWORD thread;       // the other program's thread whose input the player shares, or 0
    volatile LONG cursorChange;  // the player's net change to that input's cursor display count
    volatile LONG clipped;       // 1: the player has clipped the cursor
    volatile LONG clipTouched;   // 1: the player has set or freed the clip during the run
    RECT clipBefore;             // the cursor clip before the run (the whole screen: none)
    POINT cursorBefore;          // where the cursor was before the run...
    volatile LONG cursorBeforeKnown;  // ...if it was read
    volatile ULONG64 front;      // the window in front before the run (an HWND), or 0
    volatile BYTE keys[256];     // 0x80 for each key the player holds down in that input's key state
};
