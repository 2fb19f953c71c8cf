#pragma once

// Set 0 of the RSP vertex pass (RSPProcessCS): 21 bindings of one descriptor each, binding n at
// descriptor index n - 1.
//   1-12  formatted buffers: srcPos, srcVel, srcTc, srcTcVel, srcCol, srcNorm, srcViewProjIndices,
//         srcWorldIndices, srcFogIndices, srcLightIndices, srcLightCounts, srcLookAtIndices
//   13-18 structured buffers: rspViewportVector, rspFogVector, rspLightVector, rspLookAtVector,
//         viewProjTransforms, worldTransforms
//   19-21 read-write structured buffers: dstPos, dstTc, dstCol

#include "rhi/render_descriptor_builders.hpp"

#include <cstdint>

namespace RE64 {

class RSPProcessDescriptorSet : public rhi::RenderDescriptorSetBase {
public:
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcTc = 0;
    uint32_t srcTcVel = 0;
    uint32_t srcCol = 0;
    uint32_t srcNorm = 0;
    uint32_t srcViewProjIndices = 0;
    uint32_t srcWorldIndices = 0;
    uint32_t srcFogIndices = 0;
    uint32_t srcLightIndices = 0;
    uint32_t srcLightCounts = 0;
    uint32_t srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0;
    uint32_t rspFogVector = 0;
    uint32_t rspLightVector = 0;
    uint32_t rspLookAtVector = 0;
    uint32_t viewProjTransforms = 0;
    uint32_t worldTransforms = 0;
    uint32_t dstPos = 0;
    uint32_t dstTc = 0;
    uint32_t dstCol = 0;

    // Without a device the object only describes the layout.
    explicit RSPProcessDescriptorSet(rhi::RenderDevice* device);
};

} // namespace RE64
