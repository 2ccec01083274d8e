// The StepTimer's setting, and the one way an error is reported: the
// message into ErrorText and STATE_ERROR, which the scheduler's next tick
// shows.  Every subsystem arms the timer or reports through these two (the
// launch arms it as its time-out), so they stand apart from the scheduler
// that calls the subsystems.
#include <cstdarg>
#include <cstdio>

#include "platform/winconst.h"
#include "shell/shell.h"

void ArmStepTimer(unsigned milliseconds, std::uint64_t fromMicros) {
    if (!PlayerWindow) return;  // the run has finished
    // One tick per setting, due the interval after the step began: a step
    // that waited longer than the interval is followed at once, and never
    // by more than one tick.
    if (SysSetPacedTimer(PlayerWindow, STEP_TIMER, milliseconds, fromMicros)) return;
    // Without the StepTimer the hidden player would wait for ever: report
    // it, and deliver the tick that shows the message by hand.
    if (PlayerState != STATE_ERROR && PlayerState != STATE_FINISH) SetError("Can't start the step timer");
    SysPostMessage(PlayerWindow, WM_TIMER, STEP_TIMER, 0);
}

void SetError(const char* format, ...) {
    // A message too long for ErrorText is cut; nothing is written beyond it.
    va_list args;
    va_start(args, format);
    std::vsnprintf(ErrorText, sizeof ErrorText, format, args);
    va_end(args);
    PlayerState = STATE_ERROR;
}
