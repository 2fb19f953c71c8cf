#include "re64/common/rigid_body.hpp"

#include "re64/common/matrix_transform.hpp"

namespace RE64 {

namespace {

float3 lerp3(const float3& a, const float3& b, float t) { return a + (b - a) * t; }
float4 lerp4(const float4& a, const float4& b, float t) { return a + (b - a) * t; }

// Both ends split once; `at` gives the pose for a weight, the ends themselves exactly.
class RigidEnds {
public:
    RigidEnds(const float4x4& from, const float4x4& to, bool rigid)
        : from(from), to(to), a(rigid ? decomposeMatrix(from) : DecomposedTransform()),
          b(rigid ? decomposeMatrix(to) : DecomposedTransform()),
          decomposed(rigid && a.success && b.success && a.mirrored == b.mirrored) {}

    float4x4 at(float weight) const {
        // The ends are returned as given: a decomposition round trip would not reproduce them bit for bit.
        if (weight == 0.0f) {
            return from;
        }
        if (weight == 1.0f) {
            return to;
        }
        if (!decomposed) {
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

private:
    const float4x4& from;
    const float4x4& to;
    DecomposedTransform a;
    DecomposedTransform b;
    bool decomposed;
};

} // namespace

float4x4 RigidBody::lerp(float weight, const float4x4& from, const float4x4& to, bool rigid) const {
    if (weight == 0.0f || weight == 1.0f) {
        return weight == 0.0f ? from : to;
    }
    return RigidEnds(from, to, rigid).at(weight);
}

void RigidBody::lerp2(float weight0, float weight1, const float4x4& from, const float4x4& to, bool rigid,
                      float4x4& out0, float4x4& out1) const {
    const RigidEnds ends(from, to, rigid);
    out0 = ends.at(weight0);
    out1 = ends.at(weight1);
}

} // namespace RE64
