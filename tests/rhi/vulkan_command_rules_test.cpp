// Command-list rules that need no device: barrier stage masks, index types, copy aspects and the
// buffer side of buffer <-> texture copies.
#include "rhi/vulkan_command_list.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace Stage = rhi::RenderBarrierStage;

TEST(VulkanCommandRules, BarrierStagesFollowTheCapabilities) {
    rhi::RenderDeviceCapabilities plain;
    rhi::RenderDeviceCapabilities full;
    full.geometryShader = full.raytracing = true;
    struct Case {
        const char* name;
        rhi::RenderBarrierStages stages;
        const rhi::RenderDeviceCapabilities& capabilities;
        VkPipelineStageFlags expected;
    };
    const Case cases[] = {
        {"none", Stage::NONE, plain, 0},
        {"graphics", Stage::GRAPHICS, plain, 0x78E},
        {"graphics with geometry", Stage::GRAPHICS, full, 0x7CE},
        {"compute", Stage::COMPUTE, plain, 0x800},
        {"compute with ray tracing", Stage::COMPUTE, full, 0x800 | 0x200000 | 0x2000000},
        {"copy reaches the host", Stage::COPY, plain, 0x5000},
        {"all", Stage::GRAPHICS | Stage::COMPUTE | Stage::COPY, plain, 0x78E | 0x800 | 0x5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rhi::toVkBarrierStages(c.stages, c.capabilities), c.expected);
    }
}

TEST(VulkanCommandRules, IndexTypesAspectsAndFootprints) {
    using F = rhi::RenderFormat;
    EXPECT_EQ(rhi::toVkIndexType(F::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(rhi::toVkIndexType(F::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(rhi::toVkIndexType(F::R8_UINT), VK_INDEX_TYPE_UINT8_EXT);
    EXPECT_EQ(rhi::toVkIndexType(F::R16_SINT), VK_INDEX_TYPE_MAX_ENUM);
    EXPECT_EQ(rhi::toVkIndexType(F::UNKNOWN), VK_INDEX_TYPE_MAX_ENUM);

    struct Aspect {
        F format;
        rhi::RenderTextureFlags flags;
        VkImageAspectFlags image;
        VkImageAspectFlags buffer; // of a buffer <-> texture copy
    };
    const Aspect aspects[] = {
        {F::R8G8B8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_ASPECT_COLOR_BIT},
        {F::D32_FLOAT, rhi::RenderTextureFlag::DEPTH_TARGET, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_ASPECT_DEPTH_BIT},
        {F::D32_FLOAT_S8_UINT, rhi::RenderTextureFlag::DEPTH_TARGET,
         VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, VK_IMAGE_ASPECT_DEPTH_BIT},
        {F::D32_FLOAT, rhi::RenderTextureFlag::NONE, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_ASPECT_COLOR_BIT},
    };
    for (const Aspect& a : aspects) {
        SCOPED_TRACE(static_cast<int>(a.format));
        rhi::RenderTextureDesc desc;
        desc.format = a.format;
        desc.flags = a.flags;
        EXPECT_EQ(rhi::copyAspectOf(desc), a.image);
        const auto footprint = rhi::RenderTextureCopyLocation::PlacedFootprint(nullptr, a.format, 8, 8, 1, 8);
        EXPECT_EQ(rhi::toVkBufferImageCopy(footprint, desc, 0, 0).imageSubresource.aspectMask, a.buffer);
    }

    struct Rounding {
        F format;
        uint32_t rowWidth, height;
        uint32_t rowLength, imageHeight;
    };
    const Rounding roundings[] = {
        {F::BC1_UNORM, 10, 6, 12, 8}, {F::BC7_UNORM_SRGB, 4, 4, 4, 4}, {F::BC3_UNORM, 1, 1, 4, 4},
        {F::R8G8B8A8_UNORM, 10, 6, 10, 6}, {F::BC1_TYPELESS, 13, 9, 16, 12},
    };
    for (const Rounding& r : roundings) {
        SCOPED_TRACE(static_cast<int>(r.format));
        rhi::RenderTextureDesc desc;
        desc.format = r.format;
        const auto footprint = rhi::RenderTextureCopyLocation::PlacedFootprint(nullptr, r.format, 4, r.height, 1,
                                                                               r.rowWidth, 96);
        const VkBufferImageCopy copy = rhi::toVkBufferImageCopy(footprint, desc, 2, 3);
        EXPECT_EQ(copy.bufferRowLength, r.rowLength);
        EXPECT_EQ(copy.bufferImageHeight, r.imageHeight);
        EXPECT_EQ(copy.bufferOffset, 96u);
        EXPECT_EQ(copy.imageSubresource.mipLevel, 2u);
        EXPECT_EQ(copy.imageSubresource.baseArrayLayer, 3u);
        EXPECT_EQ(copy.imageSubresource.layerCount, 1u);
        EXPECT_EQ(copy.imageExtent.width, 4u);
        EXPECT_EQ(copy.imageExtent.height, r.height);
    }
}

} // namespace
