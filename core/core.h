// The player shell's services, which every subsystem calls in the middle of
// a step: the pump, the input lock, the StepTimer, the error report, the
// trace, the globals' values (CMake target korvel_core).  Start-up
// and the scheduler, which call the script engine and the panels and which
// nothing in the engine calls, are in shell/scheduler.h (korvel_shell).
// The records are the player's globals (core/player.h).
#pragma once

#include <cstdint>

#include "core/player.h"

// core/globals.cpp: every global back to its value before start-up; and
// the starting values of the globals that start-up does not set one by one.
void ResetPlayerGlobals();
void GiveStartingValues();

// core/pump.cpp
void PumpMessages();

// core/step_timer.cpp
// Sets the StepTimer due `milliseconds` after fromMicros (a SysClockMicros
// reading), by default after the start of the current step.
void ArmStepTimer(unsigned milliseconds, std::uint64_t fromMicros = StepStart);
// The interval to arm after the step that just ran: the set pace, varied
// by the rhythm after a step that typed.
unsigned NextStepInterval();
// The rhythm's generator, started from a seed, and its next number.
std::uint32_t RhythmSeed(unsigned seed);
std::uint32_t RhythmNext(std::uint32_t* state);
void SetError(const char* format, ...);  // formats ErrorText and sets STATE_ERROR

// core/trace.cpp: a line per event into the file that the environment
// variable KORVEL_TRACE names, for tools that follow a run; nothing when it
// is unset.  "start NAME", "line N", "error TEXT", "end CODE".
void TraceOpen();
void TraceEvent(const char* format, ...);
bool TraceOn();  // a trace is being written (KORVEL_TRACE)
void TraceClose();

// core/input_lock.cpp
void HidePlayerCursor();
void ShowPlayerCursor();
void UnlockInput();
void LockHardwareInput();
void InstallInputHook();
// Gives the cursor back the clip it had when the run started (SavedCursorClip).
void RestoreViewerClip();
