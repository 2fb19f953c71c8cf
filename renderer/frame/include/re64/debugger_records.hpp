#pragma once

// The renderer debugger's settings as each workload carries them: plain copies taken at the full
// sync, so the render thread reads them without touching the debugger.

#include "re64/math.hpp"

#include <cstdint>

namespace RE64 {

struct DebuggerRenderer {
    static constexpr int32_t None = -1;

    int32_t framebufferPairIndex = None; // the selected framebuffer pair; negative for none
    int32_t gameCallIndex = None;        // the selected game call; negative for none
    // While the debugger pauses, the interpolation weight of the repeated frame.
    float pauseWeight = 1.0f;

    bool operator==(const DebuggerRenderer&) const = default;
};

// The free camera. The render side reads whether it is on, and the projection processor which
// scene it replaces and with what.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t sceneIndex = 0;
    float4x4 viewTransform = float4x4::identity();
    float4x4 projTransform = float4x4::identity();
};

} // namespace RE64
