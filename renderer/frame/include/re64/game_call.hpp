#pragma once

// A closed draw call as a projection keeps it.

#include "re64/draw_call.hpp"

namespace RE64 {

struct GameCall {
    DrawCall callDesc;
    uint16_t reserved = 0;
    // Modern lighting: whether the call may be lit that way, and whether it asked for lighting.
    uint32_t modernLightingLit = 0;
    uint32_t modernLightingCandidate = 0;
};

} // namespace RE64
