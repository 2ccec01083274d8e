// The player shell's services, which every subsystem calls in the middle of
// a step: the pump, the input lock, the StepTimer, the error report, the
// trace, the globals' values (CMake target korvel_core).  Start-up
// and the scheduler, which call the script engine and the panels and which
// nothing in the engine calls, are in shell/scheduler.h (korvel_shell).
// All in namespace core; the records they work on are in core/player.h.
#pragma once

#include <cstdint>

#include "core/player.h"

namespace core {

// core/globals.cpp: the record back to its value before start-up, a fresh
// one (the script file closed first); and the starting values of the
// records that start-up does not set one by one.
void ResetPlayer(Player& player);
void GiveStartingValues(Player& player);

// core/pump.cpp
void PumpMessages();

// core/step_timer.cpp
// Sets the StepTimer due `milliseconds` after fromMicros (a SysClockMicros
// reading), or after the start of the current step (shell.stepStart).
void ArmStepTimer(Player& player, unsigned milliseconds, std::uint64_t fromMicros);
inline void ArmStepTimer(Player& player, unsigned milliseconds) {
    ArmStepTimer(player, milliseconds, player.shell.stepStart);
}
// The interval to arm after the step that just ran: the set pace, varied
// by the rhythm after a step that typed.
unsigned NextStepInterval(Player& player);
// The rhythm's generator, started from a seed, and its next number.
std::uint32_t RhythmSeed(unsigned seed);
std::uint32_t RhythmNext(std::uint32_t* state);
void SetError(Player& player, const char* format, ...);  // formats shell.errorText and sets STATE_ERROR

// core/trace.cpp: a line per event into the file that the environment
// variable KORVEL_TRACE names, for tools that follow a run; nothing when it
// is unset.  The events and their formats: core/trace_events.h.
void TraceOpen(Shell& shell);
bool TraceOn(const Shell& shell);  // a trace is being written (KORVEL_TRACE)
void TraceClose(Shell& shell);

// core/input_lock.cpp
void HidePlayerCursor(Shell& shell);
void ShowPlayerCursor(Shell& shell);
void UnlockInput(Shell& shell);
void LockHardwareInput(Shell& shell);
void InstallInputHook(Shell& shell);
// Gives the cursor back the clip it had when the run started (shell.savedCursorClip).
void RestoreViewerClip(const Shell& shell);

}  // namespace core
