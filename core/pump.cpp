// PumpMessages: the pump with which every subsystem lets waiting messages
// through in the middle of a step, and gives the applications it drives
// time to handle what the player has posted to them.
#include "platform/winconst.h"
#include "core/core.h"

namespace core {

void PumpMessages() {
    SysMsg msg;
    while (SysPeekMessage(&msg)) {
        if (msg.message == WM_QUIT) {
            // The run has ended inside a nested wait (a launch that timed
            // out): hand the quit on to the main loop instead of losing it.
            SysPostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
    }
}

}  // namespace core
