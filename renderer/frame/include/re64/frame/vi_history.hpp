#pragma once

// The last three VI states and the last three refresh-rate factors (VI ticks that one game frame
// lasted), from which the game's logical frame rate follows. Owned by one thread; no locking.

#include <cstdint>

#include "re64/frame/vi.hpp"

namespace RE64 {

struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t framebufferWidth = 0;
    };

    static constexpr int32_t Size = 3;
    // VI ticks in three frames at the highest rate the factors can express.
    static constexpr uint64_t TicksPerThreeFrames = 180;

    Entry entries[Size] = {};
    uint32_t factors[Size] = {};
    int32_t viCursor = 0;
    int32_t factorCursor = 0;
    uint32_t logicalRate = 0;

    void pushVI(const VI& vi, uint32_t framebufferWidth);
    void pushFactor(uint32_t factor);
    // 180 over the sum of the three factors (at least 1); the last rate while any factor is 0.
    uint32_t logicalRateFromFactors();
    const Entry& top() const;
};

} // namespace RE64
