#include "re64/rigid_body.hpp"

#include "re64/matrix_transform.hpp"

namespace RE64 {

namespace {

float3 lerp3(const float3& a, const float3& b, float t) { return a + (b - a) * t; }
float4 lerp4(const float4& a, const float4& b, float t) { return a + (b - a) * t; }

} // namespace

float4x4 RigidBody::lerp(float weight, const float4x4& from, const float4x4& to, bool rigid) const {
    // The ends are returned as given: a decomposition round trip would not reproduce them bit for bit.
    if (weight == 0.0f) {
        return from;
    }
    if (weight == 1.0f) {
        return to;
    }
    if (!rigid) {
        return lerpMatrix(from, to, weight);
    }
    const DecomposedTransform a = decomposeMatrix(from);
    const DecomposedTransform b = decomposeMatrix(to);
    if (!a.success || !b.success || a.mirrored != b.mirrored) {
        return lerpMatrix(from, to, weight);
    }
    float4x4 r = recomposeMatrix(slerp(a.rotation, b.rotation, weight), lerp3(a.scale, b.scale, weight),
                                 lerp3(a.skew, b.skew, weight), lerp3(a.translation, b.translation, weight),
                                 lerp4(a.perspective, b.perspective, weight));
    // Decomposition divides by [3][3]; put the blended factor back.
    const float w = from[3][3] + (to[3][3] - from[3][3]) * weight;
    for (int row = 0; row < 4; ++row) {
        r[row] = r[row] * w;
    }
    return r;
}

} // namespace RE64
