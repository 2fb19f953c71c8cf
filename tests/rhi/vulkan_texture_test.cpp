// Textures, views and samplers on the machine's software rasteriser with validation on; the
// create-infos the driver receives are recorded by swapping its entry points.
#include "gpu_fixture.hpp"
#include "texture_descs.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/device_seams.hpp"
#include "seams/entry_point_swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rhi_test::makeTexture;
using rhi_test::makeSampler;

using rhi::RenderFormat;
using rhi::RenderTextureDesc;
using rhi::RenderTextureDimension;
using rhi::RenderTextureViewDesc;
using rhi::RenderTextureViewDimension;
using rhi_test::thrownText;
namespace TextureFlag = rhi::RenderTextureFlag;

using VulkanTextureTest = rhi_test::GpuTest;


// What reached the driver.
struct Recorded {
    std::vector<VkImageCreateInfo> images;
    std::vector<VkImageViewCreateInfo> views;
    std::vector<VkImage> destroyedImages;
    std::vector<VkImageView> destroyedViews;
    std::vector<VkSamplerCreateInfo> samplers;
};

TEST_F(VulkanTextureTest, TexturesViewsPoolsAndWrappedImages) {
    Recorded seen;
    using CreateImage = rhi_test::EntryPointSwap<vkCreateImage>;
    using DestroyImage = rhi_test::EntryPointSwap<vkDestroyImage>;
    using CreateView = rhi_test::EntryPointSwap<vkCreateImageView>;
    using DestroyView = rhi_test::EntryPointSwap<vkDestroyImageView>;
    CreateImage createImage([&seen](VkDevice d, const VkImageCreateInfo* info, const VkAllocationCallbacks* a, VkImage* image) {
        seen.images.push_back(*info);
        return CreateImage::original()(d, info, a, image);
    });
    DestroyImage destroyImage([&seen](VkDevice d, VkImage image, const VkAllocationCallbacks* a) {
        seen.destroyedImages.push_back(image);
        DestroyImage::original()(d, image, a);
    });
    CreateView createView([&seen](VkDevice d, const VkImageViewCreateInfo* info, const VkAllocationCallbacks* a, VkImageView* view) {
        seen.views.push_back(*info);
        return CreateView::original()(d, info, a, view);
    });
    DestroyView destroyView([&seen](VkDevice d, VkImageView view, const VkAllocationCallbacks* a) {
        seen.destroyedViews.push_back(view);
        DestroyView::original()(d, view, a);
    });
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vulkanDevice = static_cast<rhi::VulkanDevice&>(*device);
    const auto& caps = device->getCapabilities();
    ASSERT_FALSE(caps.sampleLocations);

    struct Case {
        const char* name;
        RenderTextureDesc desc;
        VkImageCreateFlags imageFlags;
        VkImageViewType defaultView;
        VkImageAspectFlags aspect;
    };
    const Case cases[] = {
        {"2D render target", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::RENDER_TARGET), 0,
         VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT},
        {"cube", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 6, TextureFlag::CUBE), VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT,
         VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
        {"D32 depth target", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT), 0,
         VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_DEPTH_BIT},
        {"D32S8 depth target",
         makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT_S8_UINT), 0,
         VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_DEPTH_BIT},
        {"BC1 with mips", makeTexture(RenderTextureDimension::TEXTURE_2D, 3, 1, 0, RenderFormat::BC1_UNORM), 0, VK_IMAGE_VIEW_TYPE_2D,
         VK_IMAGE_ASPECT_COLOR_BIT},
        {"1D array storage", makeTexture(RenderTextureDimension::TEXTURE_1D, 1, 4, TextureFlag::STORAGE), 0, VK_IMAGE_VIEW_TYPE_1D_ARRAY,
         VK_IMAGE_ASPECT_COLOR_BIT},
        {"3D", makeTexture(RenderTextureDimension::TEXTURE_3D, 2, 1), 0, VK_IMAGE_VIEW_TYPE_3D, VK_IMAGE_ASPECT_COLOR_BIT},
    };
    ASSERT_TRUE(caps.textureCompressionBC) << "lavapipe samples block-compressed formats";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        auto created = device->createTexture(c.desc);
        auto& t = static_cast<rhi::VulkanTexture&>(*created);
        ASSERT_EQ(seen.images.size(), 1u);
        EXPECT_EQ(seen.images[0].flags, c.imageFlags);
        EXPECT_EQ(seen.images[0].format, rhi::toVk(c.desc.format));
        ASSERT_EQ(seen.views.size(), 1u);
        EXPECT_EQ(seen.views[0].viewType, c.defaultView);
        EXPECT_EQ(seen.views[0].format, t.format);
        EXPECT_EQ(seen.views[0].subresourceRange.aspectMask, c.aspect);
        EXPECT_EQ(seen.views[0].subresourceRange.levelCount, c.desc.mipLevels);
        EXPECT_EQ(seen.views[0].subresourceRange.layerCount, c.desc.arraySize);
        EXPECT_TRUE(t.ownsImage);
        EXPECT_NE(t.imageView, VK_NULL_HANDLE);
        EXPECT_EQ(t.layout, rhi::RenderTextureLayout::UNKNOWN);
        EXPECT_EQ(t.barrierStages, 0u);
        EXPECT_EQ(t.pool, nullptr);
        const VkImage image = t.vk;
        const VkImageView view = t.imageView;
        created->setName("ignored");
        created.reset();
        EXPECT_EQ(seen.destroyedImages, std::vector<VkImage>{image});
        EXPECT_EQ(seen.destroyedViews, std::vector<VkImageView>{view});
    }

    // Views clamp to what the texture has past their first mip and layer.
    struct ViewCase {
        const char* name;
        RenderTextureDesc texture;
        RenderTextureViewDesc view;
        VkImageViewType type;
        uint32_t mips, layers;
    };
    const auto rgba = RenderFormat::R8G8B8A8_UNORM;
    const auto cube = RenderTextureViewDimension::TEXTURE_CUBE;
    const auto flat = RenderTextureViewDimension::TEXTURE_2D;
    const ViewCase views[] = {
        {"cube over 6", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 6, TextureFlag::CUBE), {rgba, cube, 1, 0, 6, 0, {}},
         VK_IMAGE_VIEW_TYPE_CUBE, 1, 6},
        {"cube over 12", makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 12, TextureFlag::CUBE), {rgba, cube, 1, 0, 12, 0, {}},
         VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, 1, 12},
        {"10 mips from mip 3 of 5", makeTexture(RenderTextureDimension::TEXTURE_2D, 5, 1), {rgba, flat, 10, 3, 1, 0, {}},
         VK_IMAGE_VIEW_TYPE_2D, 2, 1},
        {"all-ones counts", makeTexture(RenderTextureDimension::TEXTURE_2D, 5, 3), {rgba, flat, UINT32_MAX, 2, UINT32_MAX, 1, {}},
         VK_IMAGE_VIEW_TYPE_2D_ARRAY, 3, 2},
    };
    for (const ViewCase& c : views) {
        SCOPED_TRACE(c.name);
        auto t = device->createTexture(c.texture);
        seen = {};
        auto view = t->createTextureView(c.view);
        ASSERT_EQ(seen.views.size(), 1u);
        EXPECT_EQ(seen.views[0].viewType, c.type);
        EXPECT_EQ(seen.views[0].subresourceRange.baseMipLevel, c.view.mipSlice);
        EXPECT_EQ(seen.views[0].subresourceRange.levelCount, c.mips);
        EXPECT_EQ(seen.views[0].subresourceRange.baseArrayLayer, c.view.arrayIndex);
        EXPECT_EQ(seen.views[0].subresourceRange.layerCount, c.layers);
        EXPECT_EQ(static_cast<rhi::VulkanTextureView&>(*view).texture, t.get());
    }
    {
        auto t = device->createTexture(makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1));
        RenderTextureViewDesc swizzled{rgba, flat, 1, 0, 1, 0, {}};
        swizzled.componentMapping = {static_cast<rhi::RenderSwizzle>(7), rhi::RenderSwizzle::R, rhi::RenderSwizzle::A,
                                     rhi::RenderSwizzle::ONE};
        seen = {};
        auto view = t->createTextureView(swizzled);
        ASSERT_EQ(seen.views.size(), 1u);
        EXPECT_EQ(seen.views[0].components.r, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(seen.views[0].components.g, VK_COMPONENT_SWIZZLE_R);
        EXPECT_EQ(seen.views[0].components.b, VK_COMPONENT_SWIZZLE_A);
        EXPECT_EQ(seen.views[0].components.a, VK_COMPONENT_SWIZZLE_ONE);
    }

    // Each zero count fails as the allocator reports it, before the driver is asked.
    const std::string zeroText = "Vulkan vmaCreateImage failed (VkResult -3)";
    for (uint32_t RenderTextureDesc::*count : {&RenderTextureDesc::width, &RenderTextureDesc::height, &RenderTextureDesc::depth,
                                               &RenderTextureDesc::mipLevels, &RenderTextureDesc::arraySize}) {
        RenderTextureDesc desc = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1);
        desc.*count = 0;
        seen = {};
        EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createTexture(desc); }, {zeroText}), zeroText);
        EXPECT_TRUE(seen.images.empty());
        EXPECT_TRUE(seen.views.empty());
    }

    // Programmable sample locations are not offered, so a depth target asking for them is refused.
    RenderTextureDesc located = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1, TextureFlag::DEPTH_TARGET, RenderFormat::D32_FLOAT);
    located.multisampling.sampleLocationsEnabled = true;
    seen = {};
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createTexture(located); }, {}),
              "Vulkan depth texture with sample locations needs programmable sample locations, which the device does not "
              "support");
    EXPECT_TRUE(seen.images.empty());
    located.flags = TextureFlag::RENDER_TARGET;
    located.format = RenderFormat::R8G8B8A8_UNORM;
    EXPECT_NE(device->createTexture(located), nullptr); // a colour target needs no compatibility flag

    // Textures of a pool live in the pool's blocks.
    {
        auto pool = device->createPool({rhi::RenderHeapType::DEFAULT, 1, 1, false});
        const auto* blocks = static_cast<rhi::VulkanPool&>(*pool).vk;
        gpualloc::Allocator& allocator = *vulkanDevice.allocator;
        const auto outside = allocator.type_statistics(0);
        auto first = pool->createTexture(makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1));
        auto second = pool->createTexture(makeTexture(RenderTextureDimension::TEXTURE_2D, 2, 1, TextureFlag::RENDER_TARGET));
        EXPECT_EQ(allocator.pool_statistics(blocks).allocation_count, 2u);
        EXPECT_EQ(allocator.pool_statistics(blocks).block_count, 1u);
        EXPECT_EQ(allocator.type_statistics(0).allocation_count, outside.allocation_count);
        const auto& a = static_cast<rhi::VulkanTexture&>(*first);
        const auto& b = static_cast<rhi::VulkanTexture&>(*second);
        EXPECT_EQ(a.pool, &static_cast<rhi::VulkanPool&>(*pool));
        EXPECT_EQ(a.allocationInfo.memory, b.allocationInfo.memory);
        EXPECT_NE(a.allocationInfo.offset, b.allocationInfo.offset);
    }

    // A wrapped image loses its view with the wrapper, never the image itself.
    VkImageCreateInfo info = rhi::toVkImageInfo(makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1), vulkanDevice.uniqueFamilyIndices);
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(vulkanDevice.vk, &info, nullptr, &image), VK_SUCCESS);
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(vulkanDevice.vk, image, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(requirements.memoryTypeBits));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateMemory(vulkanDevice.vk, &allocate, nullptr, &memory), VK_SUCCESS);
    ASSERT_EQ(vkBindImageMemory(vulkanDevice.vk, image, memory, 0), VK_SUCCESS);
    seen = {};
    VkImageView wrappedView = VK_NULL_HANDLE;
    {
        rhi::VulkanTexture wrapped(&vulkanDevice, image);
        EXPECT_FALSE(wrapped.ownsImage);
        EXPECT_EQ(wrapped.vk, image);
        EXPECT_EQ(wrapped.imageView, VK_NULL_HANDLE);
        EXPECT_EQ(wrapped.allocation, nullptr);
        EXPECT_EQ(wrapped.desc.multisampling.sampleCount, 1u);
        EXPECT_EQ(wrapped.desc.width, 0u);
        wrapped.desc = makeTexture(RenderTextureDimension::TEXTURE_2D, 1, 1);
        wrapped.fillSubresourceRange();
        wrapped.createImageView(VK_FORMAT_R8G8B8A8_UNORM);
        wrappedView = wrapped.imageView;
        EXPECT_NE(wrappedView, VK_NULL_HANDLE);
    }
    EXPECT_EQ(seen.destroyedViews, std::vector<VkImageView>{wrappedView});
    EXPECT_TRUE(seen.destroyedImages.empty());
    vkDestroyImage(vulkanDevice.vk, image, nullptr);
    vkFreeMemory(vulkanDevice.vk, memory, nullptr);
}


TEST_F(VulkanTextureTest, SamplersReachTheDriverAsTheTableSaysAndRefuseWhatIsWithheld) {
    std::vector<VkSamplerCreateInfo> created;
    using CreateSampler = rhi_test::EntryPointSwap<vkCreateSampler>;
    CreateSampler record([&created](VkDevice d, const VkSamplerCreateInfo* info, const VkAllocationCallbacks* a, VkSampler* s) {
        created.push_back(*info);
        return CreateSampler::original()(d, info, a, s);
    });
    using Mode = rhi::RenderTextureAddressMode;
    using Border = rhi::RenderBorderColor;
    using Compare = rhi::RenderComparisonFunction;
    {
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        const auto& caps = device->getCapabilities();
        ASSERT_TRUE(caps.samplerMirrorClampToEdge);
        ASSERT_TRUE(caps.samplerAnisotropy);
        ASSERT_EQ(caps.maxSamplerAnisotropy, 16.0f);

        struct Case {
            rhi::RenderSamplerDesc desc;
            VkSamplerAddressMode address;
            VkBorderColor border;
            VkCompareOp compare;
            float anisotropy;
        };
        std::vector<Case> cases;
        const std::pair<Mode, VkSamplerAddressMode> modes[] = {
            {Mode::WRAP, VK_SAMPLER_ADDRESS_MODE_REPEAT},
            {Mode::MIRROR, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT},
            {Mode::CLAMP, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
            {Mode::BORDER, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER},
            {Mode::MIRROR_ONCE, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE},
        };
        for (const auto& [mode, vk] : modes) {
            cases.push_back({makeSampler(mode), vk, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE, VK_COMPARE_OP_NEVER, 0.0f});
        }
        const std::pair<Border, VkBorderColor> borders[] = {
            {Border::TRANSPARENT_BLACK, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
            {Border::OPAQUE_BLACK, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK},
            {Border::OPAQUE_WHITE, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        };
        for (const auto& [border, vk] : borders) {
            auto desc = makeSampler(Mode::BORDER);
            desc.borderColor = border;
            cases.push_back({desc, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, vk, VK_COMPARE_OP_NEVER, 0.0f});
        }
        for (uint32_t function = 1; function <= 8; function++) {
            auto desc = makeSampler(Mode::CLAMP);
            desc.comparisonEnabled = true;
            desc.comparisonFunc = static_cast<Compare>(function);
            cases.push_back({desc, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,
                             static_cast<VkCompareOp>(function - 1), 0.0f});
        }
        for (const auto& [asked, given] : {std::pair{8u, 8.0f}, std::pair{64u, 16.0f}}) {
            auto desc = makeSampler(Mode::WRAP);
            desc.anisotropyEnabled = true;
            desc.maxAnisotropy = asked;
            cases.push_back({desc, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE, VK_COMPARE_OP_NEVER, given});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE("address " + std::to_string(uint32_t(c.desc.addressU)) + " border " +
                         std::to_string(uint32_t(c.desc.borderColor)) + " compare " +
                         std::to_string(uint32_t(c.desc.comparisonFunc)) + " anisotropy " + std::to_string(c.desc.maxAnisotropy));
            created.clear();
            auto s = device->createSampler(c.desc);
            EXPECT_NE(static_cast<rhi::VulkanSampler&>(*s).vk, VK_NULL_HANDLE);
            ASSERT_EQ(created.size(), 1u);
            const VkSamplerCreateInfo& info = created[0];
            EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
            EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
            EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
            EXPECT_EQ(info.addressModeU, c.address);
            EXPECT_EQ(info.addressModeV, c.address);
            EXPECT_EQ(info.addressModeW, c.address);
            EXPECT_EQ(info.borderColor, c.border);
            EXPECT_EQ(info.compareEnable, c.desc.comparisonEnabled ? VK_TRUE : VK_FALSE);
            EXPECT_EQ(info.compareOp, c.compare);
            EXPECT_EQ(info.anisotropyEnable, c.desc.anisotropyEnabled ? VK_TRUE : VK_FALSE);
            if (c.desc.anisotropyEnabled) {
                EXPECT_EQ(info.maxAnisotropy, c.anisotropy);
            }
            EXPECT_EQ(info.minLod, 0.5f);
            EXPECT_EQ(info.maxLod, 9.0f);
            EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
        }
    }

    // Without the mirror-clamp extension, mirror-once addressing never reaches the driver.
    auto device = rhi_test::createDeviceWithout(*renderInterface, {"VK_KHR_sampler_mirror_clamp_to_edge"});
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->getCapabilities().samplerMirrorClampToEdge);
    created.clear();
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createSampler(makeSampler(Mode::MIRROR_ONCE)); }, {}),
              "Vulkan sampler address mode MIRROR_ONCE needs mirror-clamp-to-edge, which the device does not support");
    EXPECT_TRUE(created.empty());
    EXPECT_NE(device->createSampler(makeSampler(Mode::MIRROR)), nullptr);
}

} // namespace
