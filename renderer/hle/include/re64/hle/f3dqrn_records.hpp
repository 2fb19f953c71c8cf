#pragma once

// Per-transform and per-triangle records the F3DQRN microcode adds to the draw data: billboard
// anchors, tracer quads and triangles whose texture scrolls.

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

// The anchor vertex of a billboarded transform; {NoTransform, 0, 0, 0} for a transform without one.
struct F3DQRNBillboardAnchor {
    static constexpr uint32_t NoTransform = 0xFFFFFFFFu;

    uint32_t transformIndex = NoTransform;
    float3 position;

    bool operator==(const F3DQRNBillboardAnchor&) const = default;
};

struct F3DQRNTracerTransform {
    uint32_t transformIndex = 0;       // the tracer quad's world transform
    uint32_t cameraTransformIndex = 0; // the camera's world transform
    float start[3] = {};
    float end[3] = {};
    float width = 0.0f;
    uint32_t schemaIdentity = 0; // 0 for the tag, else the effect class, as raw bits
    uint64_t effectIdentity = 0;
    float4x4 modelView;
    float viewportScale[2] = {};
    uint32_t zero[2] = {};
    int64_t marker = -1;
};

struct TextureScrollTriangle {
    uint32_t recordAddress = 0;
    uint64_t serial = 0;
    uint32_t vertexIndex[3] = {};
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    float sizeS = 0.0f;
    float sizeT = 0.0f;
    int64_t phaseS = 0;
    int64_t phaseT = 0;
};

} // namespace RE64
