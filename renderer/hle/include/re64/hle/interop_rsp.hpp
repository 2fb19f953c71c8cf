#pragma once

// RSP records in the layout the GPU passes read them.

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64::interop {

using float3 = RE64::float3;

// The screen position of a clip-space point is
// (x / w * scale.x + translate.x, -y / w * scale.y + translate.y, z / w * scale.z + translate.z).
struct RSPViewport {
    float3 scale;
    float3 translate;

    bool operator==(const RSPViewport&) const = default;
};

} // namespace RE64::interop

namespace RE64::interop {

// Fog as the RSP holds it: the multiplier, then the offset.
struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;

    bool operator==(const RSPFog&) const = default;
};

// One light: the direction of a directional light (or the position of a point light), its colour
// and second colour as 0..1, and a point light's attenuation bytes (all 0 for a directional light).
struct RSPLight {
    float3 posDir;
    float3 col;
    float3 colc;
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;

    bool operator==(const RSPLight&) const = default;
};

// The two look-at directions used for texture generation, X then Y.
struct RSPLookAt {
    float3 x;
    float3 y;

    bool operator==(const RSPLookAt&) const = default;
};

static_assert(sizeof(RSPViewport) == 24);
static_assert(sizeof(RSPFog) == 8);
static_assert(sizeof(RSPLight) == 48);
static_assert(sizeof(RSPLookAt) == 24);

} // namespace RE64::interop
