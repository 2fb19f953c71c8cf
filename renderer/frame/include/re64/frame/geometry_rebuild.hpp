#pragma once

// A vertex's screen position rebuilt on the CPU from its workload's transforms, as the geometry
// profiler and the tests of the GPU vertex pass compute it: the row vector (p, 1) times the product
// of the world and view-projection matrices, then the viewport over w (y pointing down).

#include "re64/hle/interop_rsp.hpp"
#include "re64/common/math.hpp"

namespace RE64 {

// The position the frame draws at interpolation weight `weight`: p - velocity x (1 - weight).
float3 positionAtWeight(const float3& position, const float3& velocity, float weight);
// (p, 1) x (world x viewProjection), both row-vector matrices.
float4 rebuildClipPosition(const float3& position, const interop::float4x4& world,
                           const interop::float4x4& viewProjection);
// x, y in pixels and z in depth units: c / c.w through the viewport, y flipped; w is c.w.
float4 projectThroughViewport(const float4& clip, const interop::RSPViewport& viewport);
// Both steps at once.
float4 rebuildScreenPosition(const float3& position, const interop::float4x4& world,
                             const interop::float4x4& viewProjection, const interop::RSPViewport& viewport);

} // namespace RE64
