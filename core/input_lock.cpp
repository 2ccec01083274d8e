// Hiding the cursor and switching the user's input off while the script
// plays.  Each operation is guarded by the flags, so calling it twice does no
// harm and the script can switch locking and hiding off.  The order of the
// pump in each operation matters: the locks pump first and then lock; the
// others act first and pump afterwards.
#include "platform/winconst.h"
#include "core/core.h"

namespace core {

void HidePlayerCursor(Player& player) {
    if (player.shell.lock.cursorHideAllowed && !player.shell.lock.cursorHidden) {
        // Bring the display count to exactly -1, whatever it was.
        int count;
        do count = SysShowCursor(false);
        while (count >= 0);
        while (count < -1) count = SysShowCursor(true);
        player.shell.lock.cursorHidden = 1;
    }
    PumpMessages();
}

void ShowPlayerCursor(Player& player) {
    if (player.shell.lock.cursorHidden) {
        // Leaves the count at 0 or 1.
        int count = SysShowCursor(true);
        while (count > 1) count = SysShowCursor(false);
        while (count < 0) count = SysShowCursor(true);
        player.shell.lock.cursorHidden = 0;
    }
    PumpMessages();
}

void UnlockInput(Player& player) {
    if (player.shell.lock.hookInstalled) {
        SysUnhookInput();
        player.shell.lock.hookInstalled = 0;
        SysClipCursor(nullptr);
    }
    PumpMessages();
    SysEnableHardwareInput(true);
}

void LockHardwareInput(Player& player) {
    PumpMessages();
    if (player.shell.lock.inputLockAllowed) SysEnableHardwareInput(false);
}

void RestoreViewerClip(Player& player) {
    const SysRect& saved = player.shell.savedCursorClip;
    const bool wholeScreen = saved.left <= 0 && saved.top <= 0 && saved.right >= SysGetDisplayCaps(HORZRES) &&
                             saved.bottom >= SysGetDisplayCaps(VERTRES);
    // A clip of the whole screen is no clip: the cursor is left free.
    SysClipCursor(wholeScreen || saved.right <= saved.left || saved.bottom <= saved.top ? nullptr : &saved);
}

void InstallInputHook(Player& player) {
    PumpMessages();
    if (player.shell.lock.inputLockAllowed && !player.shell.lock.hookInstalled) {
        SysHookInput(player.shell.window);
        player.shell.lock.hookInstalled = 1;
    }
}

}  // namespace core
