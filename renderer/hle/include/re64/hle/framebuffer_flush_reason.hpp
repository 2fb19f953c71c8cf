#pragma once

#include <cstdint>

namespace RE64 {

// Why a framebuffer pair was closed.
enum class FramebufferFlushReason : int32_t {
    None = 0,
    SamplingColorImage = 1, // the next pair samples this colour image
    SamplingDepthImage = 2, // the next pair samples this depth image
    ColorImageChanged = 3,
    DepthImageChanged = 4,
    ProcessDisplayListsEnd = 5,
};

} // namespace RE64
