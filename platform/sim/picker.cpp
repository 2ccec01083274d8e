// The coordinate picker's watch on the simulated desktop: the samples a test
// set (sim::SetPointerSamples) are handed on in order.
#include <vector>

#include "platform/sim/state.h"

using namespace sim::detail;

namespace {
std::vector<SysPointerSample>& PointerSamples() {
    static std::vector<SysPointerSample> samples;
    return samples;
}
}  // namespace

void sim::SetPointerSamples(const std::vector<SysPointerSample>& samples) { PointerSamples() = samples; }

bool SysWatchPointer(SysPointerHandler handler, void* context) {
    for (const SysPointerSample& s : PointerSamples()) handler(s, context);
    return true;
}
