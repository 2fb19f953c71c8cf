#include "re64/gpu/rsp_process_descriptor_set.hpp"

namespace RE64 {

RSPProcessDescriptorSet::RSPProcessDescriptorSet(rhi::RenderDevice* device) {
    rhi::RenderDescriptorSetBuilder& b = builder;
    b.begin();
    uint32_t binding = 1;
    for (uint32_t* field : {&srcPos, &srcVel, &srcTc, &srcTcVel, &srcCol, &srcNorm, &srcViewProjIndices,
                            &srcWorldIndices, &srcFogIndices, &srcLightIndices, &srcLightCounts, &srcLookAtIndices}) {
        *field = b.addFormattedBuffer(binding++);
    }
    for (uint32_t* field : {&rspViewportVector, &rspFogVector, &rspLightVector, &rspLookAtVector, &viewProjTransforms,
                            &worldTransforms}) {
        *field = b.addStructuredBuffer(binding++);
    }
    for (uint32_t* field : {&dstPos, &dstTc, &dstCol}) {
        *field = b.addReadWriteStructuredBuffer(binding++);
    }
    b.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

} // namespace RE64
