#pragma once

// The pending draw call that the frame state fills with geometry. Only the members the RSP and RDP
// state write are declared so far.

#include <cstdint>

namespace RE64 {

struct DrawCall {
    // Rectangle aspect handed to the GPU passes: 1 or 3, else 0.
    uint8_t rectAspect = 0;
};

} // namespace RE64
