// kvguard.exe: the player's guard.  The player starts it with two inherited
// handles: its own process and the memory holding its GuardRecord.  The guard
// waits for the player's process to end.  If the player ended by itself, it
// has already released everything and the guard does nothing; if it was
// killed, the guard releases what it held: the keys it set down in the key
// state of the program it typed into, its change to that program's cursor
// display count, and the cursor clip.
//
//   kvguard.exe PROCESS_HANDLE MAPPING_HANDLE      (both in hex)
#include <windows.h>

#include <cstdlib>

#include "guard_record.h"

namespace {

HANDLE HandleArgument(const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoull(text, nullptr, 16)));
}

void Release(const GuardRecord& held) {
    if (held.clipped) ClipCursor(nullptr);
    const DWORD thread = held.thread;
    if (!thread) return;  // the player's own input ended with it
    // The key state and the display count belong to the input the player
    // shared: share it too, for the moment of putting them right.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's input queue
    const DWORD self = GetCurrentThreadId();
    if (!AttachThreadInput(self, thread, TRUE)) return;
    BYTE state[256];
    if (GetKeyboardState(state)) {
        for (int key = 0; key < 256; ++key)
            if (held.keys[key] & 0x80) state[key] &= 0x7F;
        SetKeyboardState(state);
    }
    for (LONG change = held.cursorChange; change < 0; ++change) ShowCursor(TRUE);
    for (LONG change = held.cursorChange; change > 0; --change) ShowCursor(FALSE);
    AttachThreadInput(self, thread, FALSE);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3) return 2;
    HANDLE player = HandleArgument(__argv[1]);
    HANDLE mapping = HandleArgument(__argv[2]);
    auto* record = static_cast<const GuardRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(GuardRecord)));
    if (!record) return 3;
    if (WaitForSingleObject(player, INFINITE) != WAIT_OBJECT_0) return 4;
    if (!record->ended) Release(*record);
    return 0;
}
