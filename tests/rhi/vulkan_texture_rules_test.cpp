// How texture, view and sampler descriptions become Vulkan create-infos, and what a device that
// lacks a feature refuses, for capability sets the machine's rasteriser does not have.
#include "rhi/vulkan_convert.hpp"
#include "texture_descs.hpp"
#include "rhi/vulkan_pipeline_cache.hpp"
#include "rhi/vulkan_texture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using rhi_test::makeTexture;
using rhi_test::makeSampler;

using rhi::RenderFormat;
using rhi::RenderTextureDesc;
using rhi::RenderTextureDimension;
using rhi::RenderTextureViewDesc;
using rhi::RenderTextureViewDimension;
namespace TextureFlag = rhi::RenderTextureFlag;

rhi::RenderDeviceCapabilities everything() {
    rhi::RenderDeviceCapabilities caps;
    caps.sampleLocations = true;
    caps.samplerMirrorClampToEdge = true;
    caps.textureCompressionBC = true;
    caps.samplerAnisotropy = true;
    caps.maxSamplerAnisotropy = 16.0f;
    return caps;
}


// Runs `body`; returns the std::invalid_argument text, or "" when nothing was thrown.
template <typename Body>
std::string refusal(Body body) {
    try {
        body();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(VulkanTextureRules, ImageInfoFollowsTheDescription) {
    constexpr VkImageUsageFlags base = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    RenderTextureDesc located = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT);
    located.multisampling.sampleCount = 4;
    located.multisampling.sampleLocationsEnabled = true;
    RenderTextureDesc locatedColour = located;
    locatedColour.flags = TextureFlag::RENDER_TARGET;
    locatedColour.format = RenderFormat::R8G8B8A8_UNORM;
    RenderTextureDesc linear = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1);
    linear.tiling = rhi::RenderTextureTiling::LINEAR;

    struct Case {
        const char* name;
        RenderTextureDesc desc;
        VkImageType type;
        VkImageUsageFlags usage;
        VkImageCreateFlags flags;
        VkImageTiling tiling;
    };
    const Case cases[] = {
        {"1D", makeTexture(RenderTextureDimension::TEXTURE_1D, 1, 4), VK_IMAGE_TYPE_1D, base, 0, VK_IMAGE_TILING_OPTIMAL},
        {"2D render target", makeTexture(RenderTextureDimension::TEXTURE_2D, 3, 1, TextureFlag::RENDER_TARGET), VK_IMAGE_TYPE_2D,
         base | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, VK_IMAGE_TILING_OPTIMAL},
        {"3D storage", makeTexture(RenderTextureDimension::TEXTURE_3D, 1, 1, TextureFlag::STORAGE), VK_IMAGE_TYPE_3D,
         base | VK_IMAGE_USAGE_STORAGE_BIT, 0, VK_IMAGE_TILING_OPTIMAL},
        {"cube", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 6, TextureFlag::CUBE | 0x8), VK_IMAGE_TYPE_2D, base,
         VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT, VK_IMAGE_TILING_OPTIMAL},
        {"depth with sample locations", located, VK_IMAGE_TYPE_2D, base | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
         VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT, VK_IMAGE_TILING_OPTIMAL},
        {"colour with sample locations", locatedColour, VK_IMAGE_TYPE_2D, base | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0,
         VK_IMAGE_TILING_OPTIMAL},
        {"linear", linear, VK_IMAGE_TYPE_2D, base, 0, VK_IMAGE_TILING_LINEAR},
    };
    const std::vector<uint32_t> oneFamily = {0};
    const std::vector<uint32_t> twoFamilies = {0, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(rhi::checkTextureDesc(c.desc, everything()));
        const VkImageCreateInfo info = rhi::toVkImageInfo(c.desc, oneFamily);
        EXPECT_EQ(info.imageType, c.type);
        EXPECT_EQ(info.usage, c.usage);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.tiling, c.tiling);
        EXPECT_EQ(info.format, rhi::toVk(c.desc.format));
        EXPECT_EQ(info.extent.width, c.desc.width);
        EXPECT_EQ(info.extent.height, c.desc.height);
        EXPECT_EQ(info.extent.depth, c.desc.depth);
        EXPECT_EQ(info.mipLevels, c.desc.mipLevels);
        EXPECT_EQ(info.arrayLayers, c.desc.arraySize);
        EXPECT_EQ(static_cast<uint32_t>(info.samples), c.desc.multisampling.sampleCount);
        EXPECT_EQ(info.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);
        EXPECT_EQ(info.sharingMode, VK_SHARING_MODE_EXCLUSIVE);
        const VkImageCreateInfo shared = rhi::toVkImageInfo(c.desc, twoFamilies);
        EXPECT_EQ(shared.sharingMode, VK_SHARING_MODE_CONCURRENT);
        EXPECT_EQ(shared.queueFamilyIndexCount, 2u);
        EXPECT_EQ(shared.pQueueFamilyIndices, twoFamilies.data());
    }
}

TEST(VulkanTextureRules, DefaultViewsAndRanges) {
    struct Case {
        RenderTextureDesc desc;
        VkImageViewType type;
        VkImageAspectFlags aspect;
    };
    const Case cases[] = {
        {makeTexture(RenderTextureDimension::TEXTURE_1D, 1, 1), VK_IMAGE_VIEW_TYPE_1D, VK_IMAGE_ASPECT_COLOR_BIT},
        {makeTexture(RenderTextureDimension::TEXTURE_1D, 1, 3), VK_IMAGE_VIEW_TYPE_1D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
        {makeTexture(RenderTextureDimension::TEXTURE_2D, 4, 1), VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT},
        {makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 6, TextureFlag::CUBE), VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
        {makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT_S8_UINT),
         VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_DEPTH_BIT},
        {makeTexture(RenderTextureDimension::TEXTURE_3D, 2, 1), VK_IMAGE_VIEW_TYPE_3D, VK_IMAGE_ASPECT_COLOR_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(rhi::defaultViewType(c.desc), c.type);
        const VkImageSubresourceRange range = rhi::toVkSubresourceRange(c.desc);
        EXPECT_EQ(range.aspectMask, c.aspect);
        EXPECT_EQ(range.baseMipLevel, 0u);
        EXPECT_EQ(range.levelCount, c.desc.mipLevels);
        EXPECT_EQ(range.baseArrayLayer, 0u);
        EXPECT_EQ(range.layerCount, c.desc.arraySize);
    }
    EXPECT_NE(refusal([] { rhi::defaultViewType(makeTexture(RenderTextureDimension::UNKNOWN, 1, 1)); }), "");
}

TEST(VulkanTextureRules, ViewsClampTheirCountsAndRefuseWhatTheTextureLacks) {
    RenderTextureViewDesc swizzled{RenderFormat::R8G8B8A8_UNORM, RenderTextureViewDimension::TEXTURE_2D, 1, 0, 1, 0, {}};
    swizzled.componentMapping = {rhi::RenderSwizzle::B, static_cast<rhi::RenderSwizzle>(7), rhi::RenderSwizzle::ZERO,
                                 rhi::RenderSwizzle::ONE};
    struct Case {
        const char* name;
        RenderTextureDesc texture;
        RenderTextureViewDesc view;
        VkImageViewType type;
        uint32_t mipBase, mips, layerBase, layers;
    };
    const auto cube = RenderTextureViewDimension::TEXTURE_CUBE;
    const auto flat = RenderTextureViewDimension::TEXTURE_2D;
    const auto rgba = RenderFormat::R8G8B8A8_UNORM;
    const Case cases[] = {
        {"cube over 6", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 6, TextureFlag::CUBE), {rgba, cube, 1, 0, 6, 0, {}},
         VK_IMAGE_VIEW_TYPE_CUBE, 0, 1, 0, 6},
        {"cube over 12", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 12, TextureFlag::CUBE), {rgba, cube, 1, 0, 12, 0, {}},
         VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, 0, 1, 0, 12},
        {"10 mips from mip 3 of 5", makeTexture(RenderTextureDimension::TEXTURE_2D, 5, 1), {rgba, flat, 10, 3, 1, 0, {}},
         VK_IMAGE_VIEW_TYPE_2D, 3, 2, 0, 1},
        {"all-ones counts", makeTexture(RenderTextureDimension::TEXTURE_2D, 5, 4), {rgba, flat, UINT32_MAX, 1, UINT32_MAX, 2, {}},
         VK_IMAGE_VIEW_TYPE_2D_ARRAY, 1, 4, 2, 2},
        {"one layer of an array", makeTexture(RenderTextureDimension::TEXTURE_1D, 1, 4), {rgba, RenderTextureViewDimension::TEXTURE_1D, 1, 0, 1, 3, {}},
         VK_IMAGE_VIEW_TYPE_1D, 0, 1, 3, 1},
        {"3D", makeTexture(RenderTextureDimension::TEXTURE_3D, 2, 1), {rgba, RenderTextureViewDimension::TEXTURE_3D, 2, 0, 1, 0, {}},
         VK_IMAGE_VIEW_TYPE_3D, 0, 2, 0, 1},
        {"swizzled", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1), swizzled, VK_IMAGE_VIEW_TYPE_2D, 0, 1, 0, 1},
    };
    const VkImage image = reinterpret_cast<VkImage>(0x1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VkImageViewCreateInfo info = rhi::toVkViewInfo(c.texture, c.view, image, everything());
        EXPECT_EQ(info.image, image);
        EXPECT_EQ(info.viewType, c.type);
        EXPECT_EQ(info.format, rhi::toVk(c.view.format));
        EXPECT_EQ(info.subresourceRange.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
        EXPECT_EQ(info.subresourceRange.baseMipLevel, c.mipBase);
        EXPECT_EQ(info.subresourceRange.levelCount, c.mips);
        EXPECT_EQ(info.subresourceRange.baseArrayLayer, c.layerBase);
        EXPECT_EQ(info.subresourceRange.layerCount, c.layers);
    }
    const VkImageViewCreateInfo info = rhi::toVkViewInfo(makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1), swizzled, image, everything());
    EXPECT_EQ(info.components.r, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(info.components.g, VK_COMPONENT_SWIZZLE_IDENTITY); // 7 is no swizzle
    EXPECT_EQ(info.components.b, VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(info.components.a, VK_COMPONENT_SWIZZLE_ONE);

    const auto depth = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT);
    EXPECT_EQ(rhi::toVkViewInfo(depth, {RenderFormat::D32_FLOAT, flat, 1, 0, 1, 0, {}}, image, everything()).subresourceRange.aspectMask,
              VK_IMAGE_ASPECT_DEPTH_BIT);

    struct Refused {
        const char* name;
        RenderTextureViewDesc view;
        rhi::RenderDeviceCapabilities caps;
        const char* text;
    };
    const Refused refused[] = {
        {"first mip past the end", {rgba, flat, 1, 5, 1, 0, {}}, everything(),
         "Vulkan texture view starts at mip 5 and layer 0 of a texture of 5 mips and 4 layers"},
        {"first layer past the end", {rgba, flat, 1, 0, 1, 4, {}}, everything(),
         "Vulkan texture view starts at mip 0 and layer 4 of a texture of 5 mips and 4 layers"},
        {"no dimension", {rgba, RenderTextureViewDimension::UNKNOWN, 1, 0, 1, 0, {}}, everything(),
         "Vulkan texture view dimension 0 is not one of the listed values"},
        {"format without Vulkan equivalent", {RenderFormat::R32G32_UINT, flat, 1, 0, 1, 0, {}}, everything(),
         "Vulkan texture view format 17 has no Vulkan equivalent"},
        {"block-compressed without the feature", {RenderFormat::BC1_UNORM, flat, 1, 0, 1, 0, {}}, {},
         "Vulkan texture view format 55 is block-compressed, which the device does not support"},
    };
    const auto array = makeTexture(RenderTextureDimension::TEXTURE_2D, 5, 4);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(refusal([&] { rhi::toVkViewInfo(array, r.view, image, r.caps); }), r.text);
    }
}

TEST(VulkanTextureRules, TexturesNeedTheFeaturesTheyUse) {
    RenderTextureDesc located = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT);
    located.multisampling.sampleLocationsEnabled = true;
    RenderTextureDesc locatedColour = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::RENDER_TARGET);
    locatedColour.multisampling.sampleLocationsEnabled = true;
    RenderTextureDesc tiled = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1);
    tiled.tiling = static_cast<rhi::RenderTextureTiling>(2);
    struct Case {
        const char* name;
        RenderTextureDesc desc;
        const char* without; // refusal on a device with no optional feature; "" accepted
    };
    const Case cases[] = {
        {"plain", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1), ""},
        {"BC1", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, 0, RenderFormat::BC1_UNORM),
         "Vulkan texture format 55 is block-compressed, which the device does not support"},
        {"BC7", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, 0, RenderFormat::BC7_UNORM_SRGB),
         "Vulkan texture format 74 is block-compressed, which the device does not support"},
        {"depth with sample locations", located,
         "Vulkan depth texture with sample locations needs programmable sample locations, which the device does not support"},
        {"colour with sample locations", locatedColour, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { rhi::checkTextureDesc(c.desc, {}); }), c.without);
        EXPECT_EQ(refusal([&] { rhi::checkTextureDesc(c.desc, everything()); }), "");
    }
    // Refused on every device.
    EXPECT_EQ(refusal([] { rhi::checkTextureDesc(makeTexture(RenderTextureDimension::UNKNOWN, 1, 1), everything()); }),
              "Vulkan texture dimension 0 is not one of the listed values");
    EXPECT_EQ(refusal([&] { rhi::checkTextureDesc(tiled, everything()); }), "Vulkan texture tiling 2 is not one of the listed values");
    EXPECT_EQ(refusal([] {
                  rhi::checkTextureDesc(makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, 0, RenderFormat::R32G32_SINT), everything());
              }),
              "Vulkan texture format 18 has no Vulkan equivalent");
    EXPECT_TRUE(rhi::isBlockCompressed(RenderFormat::BC1_TYPELESS));
    EXPECT_TRUE(rhi::isBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(rhi::isBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_FALSE(rhi::isBlockCompressed(static_cast<RenderFormat>(75)));
}


TEST(VulkanTextureRules, SamplersRefuseWhatTheDeviceLacksAndClampAnisotropy) {
    using Mode = rhi::RenderTextureAddressMode;
    auto anisotropic = [](uint32_t amount) {
        auto desc = makeSampler(Mode::WRAP);
        desc.anisotropyEnabled = true;
        desc.maxAnisotropy = amount;
        return desc;
    };
    auto badFilter = makeSampler(Mode::WRAP);
    badFilter.magFilter = rhi::RenderFilter::UNKNOWN;
    auto badCompare = makeSampler(Mode::WRAP);
    badCompare.comparisonEnabled = true;
    auto unsetBorder = makeSampler(Mode::BORDER);
    unsetBorder.borderColor = rhi::RenderBorderColor::UNKNOWN;
    auto unusedBorder = makeSampler(Mode::CLAMP); // no border colour set, none needed
    unusedBorder.borderColor = rhi::RenderBorderColor::UNKNOWN;
    auto mixed = makeSampler(Mode::WRAP);
    mixed.addressV = Mode::MIRROR_ONCE;

    struct Case {
        const char* name;
        rhi::RenderSamplerDesc desc;
        const char* without; // on a device without the optional features
        const char* with;    // on a device with all of them
        float anisotropy;    // with all features
    };
    const char* noMirror = "Vulkan sampler address mode MIRROR_ONCE needs mirror-clamp-to-edge, which the device does not support";
    const char* noAnisotropy = "Vulkan sampler anisotropy needs the anisotropy feature, which the device does not support";
    const Case cases[] = {
        {"mirror once", makeSampler(Mode::MIRROR_ONCE), noMirror, "", 0.0f},
        {"mirror once on one axis", mixed, noMirror, "", 0.0f},
        {"anisotropy 8", anisotropic(8), noAnisotropy, "", 8.0f},
        {"anisotropy 64 clamped", anisotropic(64), noAnisotropy, "", 16.0f},
        {"anisotropy 0 raised", anisotropic(0), noAnisotropy, "", 1.0f},
        {"unlisted filter", badFilter, "Vulkan sampler mag filter 0 is not one of the listed values",
         "Vulkan sampler mag filter 0 is not one of the listed values", 0.0f},
        {"compare without function", badCompare, "Vulkan sampler comparison function 0 is not one of the listed values",
         "Vulkan sampler comparison function 0 is not one of the listed values", 0.0f},
        {"border without colour", unsetBorder, "Vulkan sampler border colour 0 is not one of the listed values",
         "Vulkan sampler border colour 0 is not one of the listed values", 0.0f},
        {"clamp without colour", unusedBorder, "", "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { rhi::toVkSamplerInfo(c.desc, {}); }), c.without);
        EXPECT_EQ(refusal([&] { rhi::toVkSamplerInfo(c.desc, everything()); }), c.with);
        if (std::string(c.with).empty()) {
            const VkSamplerCreateInfo info = rhi::toVkSamplerInfo(c.desc, everything());
            EXPECT_EQ(info.anisotropyEnable, c.desc.anisotropyEnabled ? VK_TRUE : VK_FALSE);
            if (c.desc.anisotropyEnabled) {
                EXPECT_EQ(info.maxAnisotropy, c.anisotropy);
            }
            EXPECT_EQ(info.compareEnable, VK_FALSE);
            EXPECT_EQ(info.compareOp, VK_COMPARE_OP_NEVER);
            EXPECT_EQ(info.borderColor, c.desc.borderColor == rhi::RenderBorderColor::UNKNOWN
                                            ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                                            : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
            EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
        }
    }
}

// The standard pipeline-cache header of a made-up device, followed by `body` bytes.
std::vector<char> cacheBlob(uint32_t headerSize, uint32_t version, uint32_t vendor, uint32_t device, uint8_t uuidFill,
                            size_t body = 64) {
    std::vector<char> blob(32 + body, 0);
    const uint32_t words[] = {headerSize, version, vendor, device};
    std::memcpy(blob.data(), words, sizeof(words));
    std::memset(blob.data() + 16, uuidFill, VK_UUID_SIZE);
    return blob;
}

TEST(VulkanPipelineCacheRules, OnlyThisDevicesHeaderIsHandedToTheDriver) {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = 0x10005;
    properties.deviceID = 0x0000;
    std::memset(properties.pipelineCacheUUID, 0xAB, VK_UUID_SIZE);
    struct Case {
        const char* name;
        std::vector<char> blob;
        bool matches;
    };
    const Case cases[] = {
        {"this device", cacheBlob(32, 1, 0x10005, 0, 0xAB), true},
        {"header only", cacheBlob(32, 1, 0x10005, 0, 0xAB, 0), true},
        {"zeros", std::vector<char>(4096, 0), false},
        {"short", std::vector<char>(31, 0), false},
        {"empty", {}, false},
        {"another vendor", cacheBlob(32, 1, 0x1002, 0, 0xAB), false},
        {"another device", cacheBlob(32, 1, 0x10005, 7, 0xAB), false},
        {"another cache identity", cacheBlob(32, 1, 0x10005, 0, 0xAC), false},
        {"another header version", cacheBlob(32, 2, 0x10005, 0, 0xAB), false},
        {"header shorter than the standard one", cacheBlob(16, 1, 0x10005, 0, 0xAB), false},
        {"header longer than the blob", cacheBlob(200, 1, 0x10005, 0, 0xAB), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rhi::pipelineCacheHeaderMatches(c.blob, properties), c.matches);
    }
}

} // namespace
