#pragma once

// RSP records in the layout the GPU passes read them.

#include "re64/math.hpp"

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
