#pragma once

// Descriptors of a set as the device's per-stage limits count them. Every binding is visible to
// every stage, so each stage sees all of them: a pipeline layout adds the counts of its sets and
// compares each with its limit (RenderDeviceCapabilities). Texel buffers count with the images of
// their kind; samplers and acceleration structures are not resources.

#include "rhi/render_types.hpp"

#include <cstdint>

namespace rhi {

struct RenderDescriptorCounts {
    uint64_t samplers = 0;
    uint64_t sampledImages = 0;  // textures and formatted buffers
    uint64_t storageImages = 0;  // read-write textures and read-write formatted buffers
    uint64_t uniformBuffers = 0; // constant buffers
    uint64_t storageBuffers = 0; // structured and byte-address buffers, read-only or not
    uint64_t resources = 0;      // all but samplers and acceleration structures

    RenderDescriptorCounts& operator+=(const RenderDescriptorCounts& other);
};

// A boundless last range counts its declared count: the most it may hold.
RenderDescriptorCounts countDescriptors(const RenderDescriptorSetDesc& desc);

} // namespace rhi
