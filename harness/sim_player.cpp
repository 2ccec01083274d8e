// The player on the simulated desktop: the reset between runs and the run
// itself, with the desktop's Failure caught.
#include "harness/sim_player.h"

#include "core/core.h"

namespace sim {

void Reset() {
    ResetDesk();
    core::ResetPlayer(core::ThePlayer);
}

int RunPlayer(const char* commandLine, std::string* failure, SysInstance instance) {
    if (failure) failure->clear();
    SetPlayerInstance(instance);
    try {
        return PlayerMain(instance, commandLine);
    } catch (const Failure& f) {
        if (failure) *failure = f.what();
        return -1;
    }
}

}  // namespace sim
