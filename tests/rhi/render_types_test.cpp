// The enum vocabulary and its Vulkan conversions, and the error check of the Vulkan backend.
#include "rhi/render_types.hpp"
#include "rhi/vulkan_convert.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using rhi::RenderFormat;

RenderFormat format(uint32_t value) {
    return static_cast<RenderFormat>(value);
}

TEST(RenderFormatConversion, ValuesOutsideTheTableAndUnmappedFormatsAreUndefined) {
    for (uint32_t value : {0u, 17u, 18u, 75u, 0xFFFFFFFFu}) {
        EXPECT_EQ(rhi::toVk(format(value)), VK_FORMAT_UNDEFINED) << value;
    }
    for (uint32_t value = 1; value <= 74; value++) {
        if (value != 17 && value != 18) {
            EXPECT_NE(rhi::toVk(format(value)), VK_FORMAT_UNDEFINED) << value;
        }
    }
}

TEST(RenderFormatConversion, FormatsWithARoleMapToTheirVulkanFormat) {
    struct Case {
        RenderFormat format;
        VkFormat expected;
    };
    const Case cases[] = {
        {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_SFLOAT},
        {RenderFormat::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
        {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
        {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_SFLOAT},
        {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT},
        {RenderFormat::D32_FLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM},
        {RenderFormat::R32_UINT, VK_FORMAT_R32_UINT},
        {RenderFormat::R16_UINT, VK_FORMAT_R16_UINT},
        {RenderFormat::R8_UINT, VK_FORMAT_R8_UINT},
        {RenderFormat::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
        {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK},
        {RenderFormat::BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK},
        {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rhi::toVk(c.format), c.expected) << static_cast<uint32_t>(c.format);
    }
}

TEST(RenderFormatConversion, TypelessMembersShareTheFormatOfTheNextMember) {
    // R32_TYPELESS (31) is followed by a depth format and maps to R32_SFLOAT instead.
    for (uint32_t typeless : {1u, 5u, 9u, 15u, 19u, 25u, 37u, 42u, 49u, 54u, 57u, 60u, 63u, 66u, 69u, 72u}) {
        EXPECT_EQ(rhi::toVk(format(typeless)), rhi::toVk(format(typeless + 1))) << typeless;
    }
}

TEST(RenderFormatHelpers, ByteSizeAndBlockWidth) {
    struct Case {
        uint32_t value;
        uint32_t bytes;
        uint32_t blockWidth;
    };
    const Case cases[] = {
        {0, 0, 1},   {1, 16, 1},  {5, 12, 1},  {14, 8, 1},  {33, 8, 1},  {32, 4, 1},  {35, 4, 1},
        {41, 2, 1},  {44, 2, 1},  {53, 1, 1},  {54, 8, 4},  {56, 8, 4},  {57, 16, 4}, {63, 8, 4},
        {65, 8, 4},  {66, 16, 4}, {74, 16, 4}, {75, 0, 1},  {1000, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rhi::RenderFormatByteSize(format(c.value)), c.bytes) << c.value;
        EXPECT_EQ(rhi::RenderFormatBlockWidth(format(c.value)), c.blockWidth) << c.value;
    }
}

TEST(RenderEnumConversion, LayoutsMapThroughTheTable) {
    using L = rhi::RenderTextureLayout;
    EXPECT_EQ(rhi::toVk(static_cast<L>(0)), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(rhi::toVk(static_cast<L>(11)), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(rhi::toVk(L::RESOLVE_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(rhi::toVk(L::COPY_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(rhi::toVk(L::RESOLVE_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(rhi::toVk(L::DEPTH_READ), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(rhi::toVk(L::PRESENT), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
}

TEST(RenderEnumConversion, SamplerEnumsOffsetByOneAndUnknownBecomesMaxEnum) {
    using A = rhi::RenderTextureAddressMode;
    EXPECT_EQ(rhi::toVk(A::WRAP), VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(rhi::toVk(A::MIRROR_ONCE), VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(rhi::toVk(A::UNKNOWN), VK_SAMPLER_ADDRESS_MODE_MAX_ENUM);
    EXPECT_EQ(rhi::toVk(static_cast<A>(6)), VK_SAMPLER_ADDRESS_MODE_MAX_ENUM);

    using B = rhi::RenderBorderColor;
    EXPECT_EQ(rhi::toVk(B::TRANSPARENT_BLACK), VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    EXPECT_EQ(rhi::toVk(B::OPAQUE_BLACK), VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK);
    EXPECT_EQ(rhi::toVk(B::OPAQUE_WHITE), VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_EQ(rhi::toVk(B::UNKNOWN), VK_BORDER_COLOR_MAX_ENUM);

    using C = rhi::RenderComparisonFunction;
    EXPECT_EQ(rhi::toVk(C::NEVER), VK_COMPARE_OP_NEVER);
    EXPECT_EQ(rhi::toVk(C::GREATER_EQUAL), VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(rhi::toVk(C::ALWAYS), VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(rhi::toVk(static_cast<C>(9)), VK_COMPARE_OP_MAX_ENUM);

    EXPECT_EQ(rhi::toVk(rhi::RenderFilter::LINEAR), VK_FILTER_LINEAR);
    EXPECT_EQ(rhi::toVk(rhi::RenderFilter::UNKNOWN), VK_FILTER_MAX_ENUM);
    EXPECT_EQ(rhi::toVk(rhi::RenderMipmapMode::NEAREST), VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(rhi::toVk(rhi::RenderTextureDimension::TEXTURE_3D), VK_IMAGE_TYPE_3D);
    EXPECT_EQ(rhi::toVk(rhi::RenderTextureDimension::UNKNOWN), VK_IMAGE_TYPE_MAX_ENUM);
}

TEST(RenderEnumConversion, SwizzlesPassThroughAndUnlistedOnesAreIdentity) {
    using S = rhi::RenderSwizzle;
    EXPECT_EQ(rhi::toVk(S::ZERO), VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(rhi::toVk(S::A), VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(rhi::toVk(static_cast<S>(7)), VK_COMPONENT_SWIZZLE_IDENTITY);
    const VkComponentMapping mapping = rhi::toVk(rhi::RenderComponentMapping{S::B, S::G, S::R, static_cast<S>(200)});
    EXPECT_EQ(mapping.r, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(mapping.g, VK_COMPONENT_SWIZZLE_G);
    EXPECT_EQ(mapping.b, VK_COMPONENT_SWIZZLE_R);
    EXPECT_EQ(mapping.a, VK_COMPONENT_SWIZZLE_IDENTITY);
}

TEST(RenderRecords, DefaultTextureDescIsZeroButForOneSample) {
    const rhi::RenderTextureDesc desc;
    EXPECT_EQ(desc.dimension, rhi::RenderTextureDimension::UNKNOWN);
    EXPECT_EQ(desc.width + desc.height + desc.depth + desc.mipLevels + desc.arraySize, 0u);
    EXPECT_EQ(desc.multisampling.sampleCount, rhi::RenderSampleCount::COUNT_1);
    EXPECT_FALSE(desc.multisampling.sampleLocationsEnabled);
    for (const auto& location : desc.multisampling.sampleLocations) {
        EXPECT_EQ(location.x, 0);
        EXPECT_EQ(location.y, 0);
    }
    EXPECT_EQ(desc.format, RenderFormat::UNKNOWN);
    EXPECT_EQ(desc.tiling, rhi::RenderTextureTiling::OPTIMAL);
    EXPECT_EQ(desc.reserved, nullptr);
    EXPECT_EQ(desc.flags, 0u);
    EXPECT_FALSE(desc.committed);
    EXPECT_EQ(rhi::RenderDeviceDescription{}.name, "Unknown");
}

// Runs the check in a child so its exact stderr can be compared; the exception text goes to stdout.
dwg::test::ChildResult runCheck(VkResult result, const std::string& operation) {
    return dwg::test::run_in_child([&] {
        try {
            rhi::checkVulkanResult(result, operation.c_str());
            std::printf("returned");
        } catch (const std::runtime_error& error) {
            std::printf("threw: %s", error.what());
        }
        std::fflush(stdout);
    });
}

TEST(CheckVulkanResult, FailurePrintsOneLineAndThrowsTheSameText) {
    const auto child = runCheck(static_cast<VkResult>(-2), "vkCreateSampler");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "Vulkan vkCreateSampler failed (VkResult -2)\n");
    EXPECT_EQ(child.out, "threw: Vulkan vkCreateSampler failed (VkResult -2)");
}

TEST(CheckVulkanResult, SuccessPrintsNothing) {
    const auto child = runCheck(VK_SUCCESS, "vkCreateSampler");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child.out, "returned");
}

TEST(CheckVulkanResult, LongMessagesAreCutTo191Characters) {
    const std::string name(300, 'x');
    const auto child = runCheck(VK_ERROR_DEVICE_LOST, name);
    ASSERT_TRUE(child.exited);
    const std::string expected = ("Vulkan " + name).substr(0, 191);
    EXPECT_EQ(child.err, expected + "\n");
    EXPECT_EQ(child.out, "threw: " + expected);
}

} // namespace
