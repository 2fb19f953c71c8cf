#include "re64/frame/vi_history.hpp"

namespace RE64 {

void VIHistory::pushVI(const VI& vi, uint32_t framebufferWidth) {
    viCursor = (viCursor + 1) % Size;
    entries[viCursor] = {vi, framebufferWidth};
}

void VIHistory::pushFactor(uint32_t factor) {
    factorCursor = (factorCursor + 1) % Size;
    factors[factorCursor] = factor;
}

uint32_t VIHistory::logicalRateFromFactors() {
    uint64_t sum = 0;
    for (uint32_t factor : factors) {
        if (factor == 0) {
            return logicalRate;
        }
        sum += factor;
    }
    const uint64_t rate = TicksPerThreeFrames / sum;
    logicalRate = rate == 0 ? 1 : uint32_t(rate);
    return logicalRate;
}

const VIHistory::Entry& VIHistory::top() const {
    return entries[viCursor];
}

} // namespace RE64
