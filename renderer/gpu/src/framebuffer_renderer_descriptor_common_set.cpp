#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

FramebufferRendererDescriptorCommonSet::FramebufferRendererDescriptorCommonSet(const SamplerLibrary& samplers,
                                                                               bool raytracing,
                                                                               rhi::RenderDevice* device) {
    rhi::RenderDescriptorSetBuilder& b = builder;
    uint32_t binding = FirstBinding;
    // Each add records the new range's index in the field of its binding.
    auto keep = [&](uint32_t& field, uint32_t index) {
        field = index;
        indexFields[binding++] = &field;
    };

    b.begin();
    keep(frParams, b.addConstantBuffer(binding));
    keep(instanceRDPParams, b.addStructuredBuffer(binding));
    keep(rdpTiles, b.addStructuredBuffer(binding));
    keep(gpuTiles, b.addStructuredBuffer(binding));
    keep(instanceRenderIndices, b.addStructuredBuffer(binding));
    keep(dynamicRenderParams, b.addStructuredBuffer(binding));
    for (const SamplerSet* set : {&samplers.linear, &samplers.nearest}) {
        uint32_t* fields = set == &samplers.linear ? linearSamplers : nearestSamplers;
        for (uint32_t slot = 0; slot + 1 < SamplerSet::SlotCount; slot++) { // all but borderBorder
            const rhi::RenderSampler* sampler = set->slot(slot);
            keep(fields[slot], b.addImmutableSampler(binding, &sampler));
        }
    }
    keep(rtParams, b.addConstantBuffer(binding));
    if (raytracing) {
        keep(accelerationStructure, b.addAccelerationStructure(binding));
    } else {
        indexFields[binding++] = &accelerationStructure;
    }
    keep(modernWorldPositions, b.addByteAddressBuffer(binding));
    keep(modernWorldNormals, b.addByteAddressBuffer(binding));
    for (uint32_t& field : byteAddressBuffers) {
        keep(field, b.addByteAddressBuffer(binding));
    }
    for (uint32_t& field : structuredBuffers) {
        keep(field, b.addStructuredBuffer(binding));
    }
    for (uint32_t& field : readWriteFormattedBuffers) {
        keep(field, b.addReadWriteFormattedBuffer(binding));
    }
    for (uint32_t& field : readWriteTextures) {
        keep(field, b.addReadWriteTexture(binding));
    }
    keep(texture, b.addTexture(binding));
    b.end();

    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

uint32_t FramebufferRendererDescriptorCommonSet::descriptorIndexOf(uint32_t binding) const {
    if (binding < FirstBinding || binding > LastBinding) {
        throw std::invalid_argument("Common descriptor set has no binding " + std::to_string(binding));
    }
    return *indexFields[binding];
}

} // namespace RE64
