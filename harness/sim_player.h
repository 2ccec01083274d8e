// The player on the simulated desktop: what the unit tests, the fuzzers,
// the benchmarks and the authoring tools use to start a run and to reset
// between runs.  It joins the engine (core/player.h) and the simulated
// desktop (platform/sim/simdesk.h), so that neither needs the other.
#pragma once

#include <string>

#include "platform/sim/simdesk.h"

namespace sim {

// Everything back to a fresh desktop (ResetDesk), and core::ResetPlayer
// of the engine.
void Reset();

// Runs PlayerMain with the command line.  A Failure ends the run: its text
// is returned in *failure (empty when the run ended normally) and the exit
// code is -1.
int RunPlayer(const char* commandLine, std::string* failure, SysInstance instance = 0x1000);

}  // namespace sim
