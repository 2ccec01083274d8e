// kvguard.exe: the player's guard.  The player starts it with two inherited
// handles: its own process and the memory holding its GuardRecord.  The guard
// waits for the player's process to end.  If the player ended by itself, it
// has already released everything and the guard does nothing; if it was
// killed, the guard releases what it held: the keys it set down in the key
// state of the program it typed into, its change to that program's cursor
// display count and the cursor clip (back to the viewer's clip before the
// run); and with nothing left in front (a panel of the player was), it
// brings a window to the front so that the viewer's keys go somewhere.
//
//   kvguard.exe PROCESS_HANDLE MAPPING_HANDLE      (both in hex)
#include <windows.h>

#include <cstdlib>

#include "guard_record.h"

namespace {

HANDLE HandleArgument(const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoull(text, nullptr, 16)));
}

// A window that can take the viewer's keys: shown, not minimised, enabled,
// of some size, and not the desktop's own.
bool TakesKeys(HWND window) {
    if (!window || !IsWindow(window) || !IsWindowVisible(window) || IsIconic(window) || !IsWindowEnabled(window))
        return false;
    if (window == GetDesktopWindow() || window == GetShellWindow()) return false;
    if (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
    RECT r{};
    return GetWindowRect(window, &r) && r.right > r.left && r.bottom > r.top;
}

BOOL CALLBACK FirstTakingKeys(HWND window, LPARAM found) {
    if (!TakesKeys(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The player's windows went with it; when one of them was in front (a
// panel, a message box), nothing is now.  The window that was in front
// before the run comes back, or, if it is gone, the topmost window that
// can take keys.  A window that some other program has brought to the
// front meanwhile is left there.
void GiveForegroundBack(DWORD playerProcess, HWND before) {
    const HWND front = GetForegroundWindow();
    DWORD owner = 0;
    if (front) GetWindowThreadProcessId(front, &owner);
    if (TakesKeys(front) && owner != playerProcess) return;
    HWND target = TakesKeys(before) ? before : nullptr;
    if (!target) EnumWindows(FirstTakingKeys, reinterpret_cast<LPARAM>(&target));
    if (target) SetForegroundWindow(target);
}

void RestoreClip(const RECT& before) {
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const bool free = before.right <= before.left || before.bottom <= before.top ||
                      (before.left <= screen.left && before.top <= screen.top && before.right >= screen.right &&
                       before.bottom >= screen.bottom);
    ClipCursor(free ? nullptr : &before);
}

// After a normal end the player has given the viewer's clip back itself,
// but a clip set by a thread that has held the pointer (a panel's clip)
// ends with that thread under Wine: the viewer's clip is put back once
// more, if it is not what the cursor has now.
void KeepViewerClip(const RECT& before) {
    RECT now{};
    GetClipCursor(&now);
    if (!EqualRect(&now, &before)) RestoreClip(before);
}

void ReleaseSharedInput(const GuardRecord& held) {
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

// The keys and the cursor first: they ask nothing of the program whose
// input they belong to, where bringing a window to the front waits for a
// program that does not answer.
void Release(const GuardRecord& held, DWORD playerProcess) {
    if (held.clipped) RestoreClip(held.clipBefore);
    ReleaseSharedInput(held);
    GiveForegroundBack(playerProcess, reinterpret_cast<HWND>(static_cast<UINT_PTR>(held.front)));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3) return 2;
    HANDLE player = HandleArgument(__argv[1]);
    HANDLE mapping = HandleArgument(__argv[2]);
    auto* record = static_cast<const GuardRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(GuardRecord)));
    if (!record) return 3;
    if (WaitForSingleObject(player, INFINITE) != WAIT_OBJECT_0) return 4;
    if (!record->ended)
        Release(*record, GetProcessId(player));
    else if (record->clipTouched)
        KeepViewerClip(record->clipBefore);
    return 0;
}
