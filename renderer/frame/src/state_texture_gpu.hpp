#pragma once

// What the capture and restore passes of state textures share: creation with the failure text the
// caller names (the render interface's reason appended), the 4 MiB staging buffers, the one-set
// pipeline layout with its 16 bytes of push constants, and mapping a staging buffer.

#include "re64/frame/state_texture.hpp"

#include "rhi/render_creation.hpp"

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace RE64::state_texture_gpu {

// The push constants of both passes.
struct StateConstants {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t firstRow = 0;
    uint32_t sampleIndex = 0;
};
static_assert(sizeof(StateConstants) == 16);

using rhi::created;

inline std::unique_ptr<rhi::RenderBuffer> createStagingBuffer(rhi::RenderDevice& device, rhi::RenderHeapType heapType,
                                                              rhi::RenderBufferFlags flags) {
    rhi::RenderBufferDesc desc;
    desc.size = StateTextureStagingBytes;
    desc.heapType = heapType;
    desc.flags = flags;
    return device.createBuffer(desc);
}

inline std::unique_ptr<rhi::RenderPipelineLayout> createStateLayout(rhi::RenderDevice& device,
                                                                    const rhi::RenderDescriptorSetDesc& set,
                                                                    rhi::RenderShaderStageFlags stage) {
    rhi::RenderPipelineLayoutBuilder builder;
    builder.begin();
    rhi::RenderPushConstantRange range;
    range.size = sizeof(StateConstants);
    range.stageFlags = stage;
    builder.addPushConstant(range);
    builder.addDescriptorSet(set);
    builder.end();
    return builder.create(device);
}

// Maps the first `size` bytes of a staging buffer.
inline void* mapStaging(rhi::RenderBuffer& buffer, uint64_t size, bool hostReads, const char* failure) {
    const rhi::RenderRange range{0, size};
    void* bytes = nullptr;
    try {
        bytes = buffer.map(0, hostReads ? &range : nullptr);
    } catch (const std::exception& reason) {
        throw std::runtime_error(std::string(failure) + ": " + reason.what());
    }
    if (bytes == nullptr) {
        throw std::runtime_error(failure);
    }
    return bytes;
}

// The delta step within one row block, the same both ways: sample 0's bytes become the reference,
// every later sample is XORed with it.
inline void applyDeltaStep(const StateTexture& record, uint32_t sample, std::vector<uint8_t>& bytes,
                           std::vector<uint8_t>& reference) {
    if (!record.deltaSamples) {
        return;
    }
    if (sample == 0) {
        reference = bytes;
    } else {
        applyStateTextureDelta(bytes, reference);
    }
}

inline void checkShaderFormat(rhi::RenderShaderFormat shaderFormat) {
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        throw std::runtime_error("Unsupported save-state GPU shader backend");
    }
}

} // namespace RE64::state_texture_gpu
