// The recorder's collection on the simulated desktop: the input a test set
// (sim::SetRecordedInput) is handed on in order, the clock moved to each
// event's time.
#include <vector>

#include "platform/sim/state.h"

using namespace sim::detail;

namespace {
std::vector<SysInputEvent>& RecordedInput() {
    static std::vector<SysInputEvent> events;
    return events;
}
}  // namespace

void sim::SetRecordedInput(const std::vector<SysInputEvent>& events) { RecordedInput() = events; }

bool SysRecordInput(SysInputHandler handler, void* context) {
    for (const SysInputEvent& e : RecordedInput()) {
        if (e.timeMs > D().now) sim::Advance(e.timeMs - D().now);
        if (!handler(e, context)) break;
    }
    return true;
}
