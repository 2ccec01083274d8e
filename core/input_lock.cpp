// Hiding the cursor and switching the user's input off while the script
// plays.  Each operation is guarded by the flags, so calling it twice does no
// harm and the script can switch locking and hiding off.  The order of the
// pump in each operation matters: the locks pump first and then lock; the
// others act first and pump afterwards.
#include "platform/winconst.h"
#include "core/core.h"

void HidePlayerCursor() {
    if (LockFlags.cursorHideAllowed && !LockFlags.cursorHidden) {
        // Bring the display count to exactly -1, whatever it was.
        int count;
        do count = SysShowCursor(false);
        while (count >= 0);
        while (count < -1) count = SysShowCursor(true);
        LockFlags.cursorHidden = 1;
    }
    PumpMessages();
}

void ShowPlayerCursor() {
    if (LockFlags.cursorHidden) {
        // Leaves the count at 0 or 1.
        int count = SysShowCursor(true);
        while (count > 1) count = SysShowCursor(false);
        while (count < 0) count = SysShowCursor(true);
        LockFlags.cursorHidden = 0;
    }
    PumpMessages();
}

void UnlockInput() {
    if (LockFlags.hookInstalled) {
        SysUnhookInput();
        LockFlags.hookInstalled = 0;
        SysClipCursor(nullptr);
    }
    PumpMessages();
    SysEnableHardwareInput(true);
}

void LockHardwareInput() {
    PumpMessages();
    if (LockFlags.inputLockAllowed) SysEnableHardwareInput(false);
}

void RestoreViewerClip() {
    const SysRect& saved = SavedCursorClip;
    const bool wholeScreen = saved.left <= 0 && saved.top <= 0 && saved.right >= SysGetDisplayCaps(HORZRES) &&
                             saved.bottom >= SysGetDisplayCaps(VERTRES);
    // A clip of the whole screen is no clip: the cursor is left free.
    SysClipCursor(wholeScreen || saved.right <= saved.left || saved.bottom <= saved.top ? nullptr : &saved);
}

void InstallInputHook() {
    PumpMessages();
    if (LockFlags.inputLockAllowed && !LockFlags.hookInstalled) {
        SysHookInput(PlayerWindow);
        LockFlags.hookInstalled = 1;
    }
}
