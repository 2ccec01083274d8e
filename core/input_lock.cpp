// Hiding the cursor and switching the user's input off while the script
// plays.  Each operation is guarded by the flags, so calling it twice does no
// harm and the script can switch locking and hiding off.  The order of the
// pump in each operation matters: the locks pump first and then lock; the
// others act first and pump afterwards.
#include "platform/winconst.h"
#include "core/core.h"

namespace core {

void HidePlayerCursor(Shell& shell) {
    if (shell.lock.cursorHideAllowed && !shell.lock.cursorHidden) {
        // Bring the display count to exactly -1, whatever it was.
        int count;
        do count = SysShowCursor(false);
        while (count >= 0);
        while (count < -1) count = SysShowCursor(true);
        shell.lock.cursorHidden = 1;
    }
    PumpMessages();
}

void ShowPlayerCursor(Shell& shell) {
    if (shell.lock.cursorHidden) {
        // Leaves the count at 0 or 1.
        int count = SysShowCursor(true);
        while (count > 1) count = SysShowCursor(false);
        while (count < 0) count = SysShowCursor(true);
        shell.lock.cursorHidden = 0;
    }
    PumpMessages();
}

void UnlockInput(Shell& shell) {
    if (shell.lock.hookInstalled) {
        SysUnhookInput();
        shell.lock.hookInstalled = 0;
        SysClipCursor(nullptr);
    }
    PumpMessages();
    SysEnableHardwareInput(true);
}

void LockHardwareInput(Shell& shell) {
    PumpMessages();
    if (shell.lock.inputLockAllowed) SysEnableHardwareInput(false);
}

void RestoreViewerClip(const Shell& shell) {
    const SysRect& saved = shell.savedCursorClip;
    const bool wholeScreen = saved.left <= 0 && saved.top <= 0 && saved.right >= SysGetDisplayCaps(HORZRES) &&
                             saved.bottom >= SysGetDisplayCaps(VERTRES);
    // A clip of the whole screen is no clip: the cursor is left free.
    SysClipCursor(wholeScreen || saved.right <= saved.left || saved.bottom <= saved.top ? nullptr : &saved);
}

void InstallInputHook(Shell& shell) {
    PumpMessages();
    if (shell.lock.inputLockAllowed && !shell.lock.hookInstalled) {
        SysHookInput(shell.window);
        shell.lock.hookInstalled = 1;
    }
}

}  // namespace core
