#include "re64/frame/geometry_rebuild.hpp"

namespace RE64 {

float3 positionAtWeight(const float3& position, const float3& velocity, float weight) {
    const float back = 1.0f - weight;
    return {position.x - velocity.x * back, position.y - velocity.y * back, position.z - velocity.z * back};
}

float4 rebuildClipPosition(const float3& position, const interop::float4x4& world,
                           const interop::float4x4& viewProjection) {
    float m[16];
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 4; column++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += world.m[row * 4 + k] * viewProjection.m[k * 4 + column];
            }
            m[row * 4 + column] = sum;
        }
    }
    float c[4];
    for (int column = 0; column < 4; column++) {
        c[column] = position.x * m[column] + position.y * m[4 + column] + position.z * m[8 + column] + m[12 + column];
    }
    return {c[0], c[1], c[2], c[3]};
}

float4 projectThroughViewport(const float4& clip, const interop::RSPViewport& viewport) {
    // A zero w gives infinities or NaNs, which the records keep as they are.
    return {clip.x / clip.w * viewport.scale.x + viewport.translate.x,
            -clip.y / clip.w * viewport.scale.y + viewport.translate.y,
            clip.z / clip.w * viewport.scale.z + viewport.translate.z, clip.w};
}

float4 rebuildScreenPosition(const float3& position, const interop::float4x4& world,
                             const interop::float4x4& viewProjection, const interop::RSPViewport& viewport) {
    return projectThroughViewport(rebuildClipPosition(position, world, viewProjection), viewport);
}

} // namespace RE64
