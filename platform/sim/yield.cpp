// Yielding on the simulated desktop: its applications take every post while
// the player yields, so only the decision to go ahead is kept.
#include "platform/sim/state.h"

using namespace sim::detail;

// The applications here take every post while the player yields, so going
// ahead changes nothing; the decision is recorded.
void SysPostAhead(bool ahead) {
    sim::Event e;
    e.kind = sim::Kind::PostAhead;
    e.value = ahead ? 1 : 0;
    Record(e);
}
