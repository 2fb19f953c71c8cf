#pragma once

// The renderer debugger's settings as each workload carries them: plain copies taken when the
// workload starts, so the render thread reads them without touching the debugger.

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

// What the debugger shows instead of the whole picture.
struct DebuggerRenderer {
    static constexpr int32_t None = -1;

    bool framebufferDepth = false;  // show the viewed pair's depth image instead of its colour image
    int32_t framebufferIndex = None; // draw only pairs up to this one and present its image; -1 none
    uint32_t framebufferAddress = 0; // RDRAM address of the viewed image
    int32_t drawCallIndex = None;    // draw only game calls up to this one, across the workload; -1 none

    bool operator==(const DebuggerRenderer&) const = default;
};

// The free camera. The render side reads whether it is on, and the projection processor which
// scene it replaces and with what.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t sceneIndex = 0;
    float4x4 viewMatrix = float4x4::identity();
    float4x4 invViewMatrix;
    float4x4 projMatrix;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;
};

} // namespace RE64
