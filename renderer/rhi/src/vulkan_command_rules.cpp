#include "rhi/vulkan_command_list.hpp"

#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_texture.hpp"

#include <stdexcept>
#include <string>

namespace rhi {

void checkViewportCount(const RenderViewport* viewports, uint32_t count) {
    if (count == 0 || viewports == nullptr) {
        throw std::invalid_argument("setViewports needs at least one viewport");
    }
}

void checkScissorCount(const RenderRect* scissorRects, uint32_t count) {
    if (count == 0 || scissorRects == nullptr) {
        throw std::invalid_argument("setScissors needs at least one scissor rectangle");
    }
}

void checkDepthBiasClamp(float depthBiasClamp, const RenderDeviceCapabilities& capabilities) {
    // NaN is not 0 either.
    if (!(depthBiasClamp == 0.0f) && !capabilities.depthBiasClamp) {
        throw std::invalid_argument("A depth bias clamp needs the depthBiasClamp feature, which the device does not "
                                    "support");
    }
}

void checkBufferCopyRange(uint64_t bufferSize, uint64_t offset, uint64_t size, const char* side) {
    if (offset > bufferSize || size > bufferSize - offset) {
        throw std::out_of_range("Buffer copy of " + std::to_string(size) + " bytes at " + side + " offset " +
                                std::to_string(offset) + " passes the end of a buffer of " +
                                std::to_string(bufferSize) + " bytes");
    }
}

VkPipelineStageFlags toVkBarrierStages(RenderBarrierStages stages, const RenderDeviceCapabilities& capabilities) {
    VkPipelineStageFlags flags = toVkWaitStages(stages, capabilities);
    if (stages & RenderBarrierStage::COPY) {
        flags |= VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

VkImageAspectFlags copyAspectOf(const RenderTextureDesc& desc) {
    if (!(desc.flags & RenderTextureFlag::DEPTH_TARGET)) {
        return VK_IMAGE_ASPECT_COLOR_BIT;
    }
    return desc.format == RenderFormat::D32_FLOAT_S8_UINT ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                                          : VK_IMAGE_ASPECT_DEPTH_BIT;
}

VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32_UINT:
        return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT:
        return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT:
        return VK_INDEX_TYPE_UINT8_EXT;
    default:
        return VK_INDEX_TYPE_MAX_ENUM;
    }
}

uint32_t roundUpToBlock(uint32_t texels, RenderFormat format) {
    const uint32_t block = isBlockCompressed(format) ? 4 : 1;
    return (texels + block - 1) / block * block;
}

VkBufferImageCopy toVkBufferImageCopy(const RenderTextureCopyLocation& footprint, const RenderTextureDesc& texture,
                                      uint32_t mipLevel, uint32_t arrayIndex) {
    const auto& placed = footprint.placedFootprint;
    VkBufferImageCopy region{};
    region.bufferOffset = placed.offset;
    region.bufferRowLength = roundUpToBlock(placed.rowWidth, texture.format);
    region.bufferImageHeight = roundUpToBlock(placed.height, texture.format);
    // Vulkan copies one aspect at a time between buffers and images: a depth-stencil target gives
    // its depth.
    const VkImageAspectFlags aspect = copyAspectOf(texture) & ~VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT);
    region.imageSubresource = {aspect, mipLevel, arrayIndex, 1};
    region.imageExtent = {placed.width, placed.height, placed.depth};
    return region;
}

} // namespace rhi
