// Hiding the cursor and switching the user's input off while the script
// plays.  Each operation is guarded by the flags, so calling it twice does no
// harm and the script can switch locking and hiding off.  The order of the
// pump in each operation matters: the locks pump first and then lock; the
// others act first and pump afterwards.
#include "platform/winconst.h"
#include "core/core.h"

void HidePlayerCursor() {
    if (core::ThePlayer.shell.lock.cursorHideAllowed && !core::ThePlayer.shell.lock.cursorHidden) {
        // Bring the display count to exactly -1, whatever it was.
        int count;
        do count = SysShowCursor(false);
        while (count >= 0);
        while (count < -1) count = SysShowCursor(true);
        core::ThePlayer.shell.lock.cursorHidden = 1;
    }
    PumpMessages();
}

void ShowPlayerCursor() {
    if (core::ThePlayer.shell.lock.cursorHidden) {
        // Leaves the count at 0 or 1.
        int count = SysShowCursor(true);
        while (count > 1) count = SysShowCursor(false);
        while (count < 0) count = SysShowCursor(true);
        core::ThePlayer.shell.lock.cursorHidden = 0;
    }
    PumpMessages();
}

void UnlockInput() {
    if (core::ThePlayer.shell.lock.hookInstalled) {
        SysUnhookInput();
        core::ThePlayer.shell.lock.hookInstalled = 0;
        SysClipCursor(nullptr);
    }
    PumpMessages();
    SysEnableHardwareInput(true);
}

void LockHardwareInput() {
    PumpMessages();
    if (core::ThePlayer.shell.lock.inputLockAllowed) SysEnableHardwareInput(false);
}

void RestoreViewerClip() {
    const SysRect& saved = core::ThePlayer.shell.savedCursorClip;
    const bool wholeScreen = saved.left <= 0 && saved.top <= 0 && saved.right >= SysGetDisplayCaps(HORZRES) &&
                             saved.bottom >= SysGetDisplayCaps(VERTRES);
    // A clip of the whole screen is no clip: the cursor is left free.
    SysClipCursor(wholeScreen || saved.right <= saved.left || saved.bottom <= saved.top ? nullptr : &saved);
}

void InstallInputHook() {
    PumpMessages();
    if (core::ThePlayer.shell.lock.inputLockAllowed && !core::ThePlayer.shell.lock.hookInstalled) {
        SysHookInput(core::ThePlayer.shell.window);
        core::ThePlayer.shell.lock.hookInstalled = 1;
    }
}
