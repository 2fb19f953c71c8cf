#pragma once

// Everything one stretch of display lists between two full syncs produces. Only the members the RSP
// and RDP state use are declared so far.

#include "re64/framebuffer_pair.hpp"
#include "re64/state.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

struct Workload {
    DrawData drawData;
    // Entries at and beyond fbPairCount are spare and reused.
    std::vector<FramebufferPair> fbPairs;
    uint32_t fbPairCount = 0;
    uint32_t fbPairSubmitted = 0;

    // Starts a pair for these images, or reuses the last one when nothing went into it (false).
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    // fbPairCount - 1, or 0 when there is none.
    int32_t currentFramebufferPairIndex() const;
};

} // namespace RE64
