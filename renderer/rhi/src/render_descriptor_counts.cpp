#include "rhi/render_descriptor_counts.hpp"

namespace rhi {

RenderDescriptorCounts& RenderDescriptorCounts::operator+=(const RenderDescriptorCounts& other) {
    samplers += other.samplers;
    sampledImages += other.sampledImages;
    storageImages += other.storageImages;
    uniformBuffers += other.uniformBuffers;
    storageBuffers += other.storageBuffers;
    resources += other.resources;
    return *this;
}

RenderDescriptorCounts countDescriptors(const RenderDescriptorSetDesc& desc) {
    RenderDescriptorCounts counts;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        const uint64_t n = range.count;
        switch (range.type) {
        case RenderDescriptorRangeType::SAMPLER:
            counts.samplers += n;
            continue; // samplers are not resources
        case RenderDescriptorRangeType::TEXTURE:
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
            counts.sampledImages += n;
            break;
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
            counts.storageImages += n;
            break;
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            counts.uniformBuffers += n;
            break;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            counts.storageBuffers += n;
            break;
        default:
            continue; // acceleration structures have limits of their own
        }
        counts.resources += n;
    }
    return counts;
}

} // namespace rhi
