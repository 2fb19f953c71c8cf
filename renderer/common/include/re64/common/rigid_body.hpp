#pragma once

// In-between poses of a matched transform. Interpolating a rotation element by element shrinks
// and shears it half-way through a turn (a 90-degree turn passes through a basis of length 0.71),
// so a rigid lerp splits both ends into rotation, scale, skew, translation and perspective,
// turns the rotation along the shorter arc and blends the rest linearly.

#include "re64/common/math.hpp"

namespace RE64 {

struct RigidBody {
    // The pose at `weight` between `from` (0) and `to` (1). With `rigid` off, or when either end
    // cannot be decomposed (singular, mirrored at one end only, a zero [3][3]), the element-wise
    // lerpMatrix, which still meets both ends exactly.
    float4x4 lerp(float weight, const float4x4& from, const float4x4& to, bool rigid) const;
    // lerp at two weights with one decomposition of each end: what a drawn frame and the frame
    // drawn before it both need.
    void lerp2(float weight0, float weight1, const float4x4& from, const float4x4& to, bool rigid, float4x4& out0,
               float4x4& out1) const;
};

} // namespace RE64
