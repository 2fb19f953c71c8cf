// Framebuffers on the machine's software rasteriser with validation on. The render pass and
// framebuffer the driver is asked for are recorded by swapping their entry points, and each is
// really created.
#include "gpu_fixture.hpp"
#include "texture_descs.hpp"
#include "render_pass_record.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_framebuffer.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/entry_point_swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderFormat;
using rhi::RenderFramebufferDesc;
using rhi_test::SeenPass;
using rhi_test::thrownText;
namespace TextureFlag = rhi::RenderTextureFlag;

using VulkanFramebufferTest = rhi_test::GpuTest;
using RenderPassSwap = rhi_test::EntryPointSwap<vkCreateRenderPass>;
using FramebufferSwap = rhi_test::EntryPointSwap<vkCreateFramebuffer>;

struct SeenFramebuffer {
    std::vector<VkImageView> views;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t layers = 0;
};

std::unique_ptr<rhi::RenderTexture> target(rhi::RenderDevice& device, RenderFormat format, uint32_t width,
                                           uint32_t height, rhi::RenderTextureFlags flags,
                                           rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1) {
    return device.createTexture(rhi_test::make2D(width, height, format, flags, samples));
}

const rhi::VulkanTexture* vulkan(const std::unique_ptr<rhi::RenderTexture>& texture) {
    return static_cast<const rhi::VulkanTexture*>(texture.get());
}

TEST_F(VulkanFramebufferTest, AttachmentsAsTheDriverSeesThem) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    const auto& vk = static_cast<rhi::VulkanDevice&>(*device);
    ASSERT_FALSE(vk.loadStoreOpNoneSupported); // lavapipe: read-only depth loads and stores

    auto colorA = target(*device, RenderFormat::R8G8B8A8_UNORM, 64, 32, TextureFlag::RENDER_TARGET);
    auto colorB = target(*device, RenderFormat::R8G8B8A8_UNORM, 80, 40, TextureFlag::RENDER_TARGET);
    auto depth32 = target(*device, RenderFormat::D32_FLOAT, 96, 48, TextureFlag::DEPTH_TARGET);
    auto depth32S8 = target(*device, RenderFormat::D32_FLOAT_S8_UINT, 40, 20, TextureFlag::DEPTH_TARGET);
    auto msColor = target(*device, RenderFormat::R8G8B8A8_UNORM, 16, 16, TextureFlag::RENDER_TARGET,
                          rhi::RenderSampleCount::COUNT_4);
    auto msDepth = target(*device, RenderFormat::D32_FLOAT, 16, 16, TextureFlag::DEPTH_TARGET,
                          rhi::RenderSampleCount::COUNT_4);
    auto unrelated = target(*device, RenderFormat::R8G8B8A8_UNORM, 64, 32, TextureFlag::RENDER_TARGET);

    // A texture recorded as UINT whose image and view are UNORM: only the view's format makes a
    // pass that matches the view, so taking the texture's format would show.
    auto viewed = target(*device, RenderFormat::R8G8B8A8_UNORM, 32, 32, TextureFlag::RENDER_TARGET);
    rhi::RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    viewDesc.arraySize = 1;
    auto colorView = viewed->createTextureView(viewDesc);
    const_cast<rhi::VulkanTexture*>(vulkan(viewed))->desc.format = RenderFormat::R8G8B8A8_UINT;
    viewDesc.format = RenderFormat::D32_FLOAT;
    auto depthView = depth32->createTextureView(viewDesc);
    const VkImageView colorViewHandle = static_cast<const rhi::VulkanTextureView&>(*colorView).vk;
    const VkImageView depthViewHandle = static_cast<const rhi::VulkanTextureView&>(*depthView).vk;

    std::vector<SeenPass> passes;
    std::vector<SeenFramebuffer> framebuffers;
    bool failFramebuffer = false;
    RenderPassSwap passSwap([&](VkDevice d, const VkRenderPassCreateInfo* i, const VkAllocationCallbacks* a,
                                VkRenderPass* p) {
        passes.push_back(rhi_test::passOf(*i));
        return RenderPassSwap::original()(d, i, a, p);
    });
    FramebufferSwap framebufferSwap([&](VkDevice d, const VkFramebufferCreateInfo* i, const VkAllocationCallbacks* a,
                                        VkFramebuffer* f) {
        framebuffers.push_back({{i->pAttachments, i->pAttachments + i->attachmentCount}, i->width, i->height, i->layers});
        return failFramebuffer ? VK_ERROR_OUT_OF_HOST_MEMORY : FramebufferSwap::original()(d, i, a, f);
    });

    const auto writable = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const auto readOnly = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    struct Expected {
        uint32_t width, height;
        std::vector<VkFormat> formats; // colour attachments, then depth
        std::vector<VkImageView> views;
        uint32_t colorReferences;
        bool depth;
        VkImageLayout depthLayout;
        VkSampleCountFlagBits samples;
        std::vector<const rhi::VulkanTexture*> contained;
        bool ownsDepthView;
    };
    struct Case {
        const char* name;
        std::vector<const rhi::RenderTexture*> colors;
        std::vector<const rhi::RenderTextureView*> colorViews; // empty: no view array
        const rhi::RenderTexture* depth;
        const rhi::RenderTextureView* depthView;
        bool depthReadOnly;
        Expected expected;
    };
    const Case cases[] = {
        {"depth only", {}, {}, depth32.get(), nullptr, false,
         {96, 48, {VK_FORMAT_D32_SFLOAT}, {vulkan(depth32)->imageView}, 0, true, writable, VK_SAMPLE_COUNT_1_BIT,
          {vulkan(depth32)}, false}},
        {"depth-stencil gets a view of its own", {}, {}, depth32S8.get(), nullptr, false,
         {40, 20, {VK_FORMAT_D32_SFLOAT_S8_UINT}, {}, 0, true, writable, VK_SAMPLE_COUNT_1_BIT, {vulkan(depth32S8)}, true}},
        {"two colours and depth", {colorA.get(), colorB.get()}, {}, depth32.get(), nullptr, false,
         {64, 32, {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT},
          {vulkan(colorA)->imageView, vulkan(colorB)->imageView, vulkan(depth32)->imageView}, 2, true, writable,
          VK_SAMPLE_COUNT_1_BIT, {vulkan(colorA), vulkan(colorB), vulkan(depth32)}, false}},
        {"a smaller later attachment bounds the size", {colorB.get(), colorA.get()}, {}, nullptr, nullptr, false,
         {64, 32, {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
          {vulkan(colorB)->imageView, vulkan(colorA)->imageView}, 2, false, writable, VK_SAMPLE_COUNT_1_BIT,
          {vulkan(colorA), vulkan(colorB)}, false}},
        {"colour through a view keeps the view's format", {nullptr, colorA.get()}, {colorView.get(), nullptr}, nullptr,
         nullptr, false,
         {32, 32, {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}, {colorViewHandle, vulkan(colorA)->imageView}, 2,
          false, writable, VK_SAMPLE_COUNT_1_BIT, {vulkan(viewed), vulkan(colorA)}, false}},
        {"depth through a view", {}, {}, nullptr, depthView.get(), false,
         {96, 48, {VK_FORMAT_D32_SFLOAT}, {depthViewHandle}, 0, true, writable, VK_SAMPLE_COUNT_1_BIT,
          {vulkan(depth32)}, false}},
        {"read-only depth", {colorA.get()}, {}, depth32.get(), nullptr, true,
         {64, 32, {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT},
          {vulkan(colorA)->imageView, vulkan(depth32)->imageView}, 1, true, readOnly, VK_SAMPLE_COUNT_1_BIT,
          {vulkan(colorA), vulkan(depth32)}, false}},
        {"four samples", {msColor.get()}, {}, msDepth.get(), nullptr, false,
         {16, 16, {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT}, {vulkan(msColor)->imageView, vulkan(msDepth)->imageView},
          1, true, writable, VK_SAMPLE_COUNT_4_BIT, {vulkan(msColor), vulkan(msDepth)}, false}},
    };
    const rhi::VulkanTexture* everything[] = {vulkan(colorA), vulkan(colorB), vulkan(depth32), vulkan(depth32S8),
                                              vulkan(msColor), vulkan(msDepth), vulkan(unrelated), vulkan(viewed)};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFramebufferDesc desc;
        desc.colorAttachments = c.colors.data();
        desc.colorAttachmentViews = c.colorViews.empty() ? nullptr : c.colorViews.data();
        desc.colorAttachmentsCount = static_cast<uint32_t>(c.colors.size());
        desc.depthAttachment = c.depth;
        desc.depthAttachmentView = c.depthView;
        desc.depthAttachmentReadOnly = c.depthReadOnly;
        passes.clear();
        framebuffers.clear();
        auto framebuffer = device->createFramebuffer(desc);
        const auto& created = static_cast<const rhi::VulkanFramebuffer&>(*framebuffer);
        const Expected& e = c.expected;
        EXPECT_EQ(framebuffer->getWidth(), e.width);
        EXPECT_EQ(framebuffer->getHeight(), e.height);
        EXPECT_NE(created.vk, VK_NULL_HANDLE);
        EXPECT_NE(created.renderPass, VK_NULL_HANDLE);
        EXPECT_EQ(created.depthAttachmentReadOnly, c.depthReadOnly);
        ASSERT_EQ(passes.size(), 1u);
        ASSERT_EQ(framebuffers.size(), 1u);
        const SeenPass& pass = passes[0];
        const SeenFramebuffer& seen = framebuffers[0];
        EXPECT_EQ(seen.width, e.width);
        EXPECT_EQ(seen.height, e.height);
        EXPECT_EQ(seen.layers, 1u);

        ASSERT_EQ(pass.attachments.size(), e.formats.size());
        for (size_t i = 0; i < e.formats.size(); i++) {
            SCOPED_TRACE(i);
            const VkAttachmentDescription& a = pass.attachments[i];
            EXPECT_EQ(a.format, e.formats[i]);
            EXPECT_EQ(a.samples, e.samples);
            EXPECT_EQ(a.loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
            EXPECT_EQ(a.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
            const bool isDepth = i == e.colorReferences;
            const VkImageLayout layout = isDepth ? e.depthLayout : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            EXPECT_EQ(a.initialLayout, layout);
            EXPECT_EQ(a.finalLayout, layout);
            EXPECT_EQ(a.stencilLoadOp, isDepth ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
        }
        ASSERT_EQ(pass.colorReferences.size(), e.colorReferences);
        for (uint32_t i = 0; i < e.colorReferences; i++) {
            EXPECT_EQ(pass.colorReferences[i].attachment, i);
            EXPECT_EQ(pass.colorReferences[i].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        }
        ASSERT_EQ(pass.depthReferenced, e.depth);
        if (e.depth) {
            EXPECT_EQ(pass.depthReference.attachment, e.colorReferences);
            EXPECT_EQ(pass.depthReference.layout, e.depthLayout);
        }

        ASSERT_EQ(created.depthAttachmentView != nullptr, e.ownsDepthView);
        std::vector<VkImageView> views = e.views;
        if (e.ownsDepthView) {
            views.push_back(created.depthAttachmentView->vk);
            EXPECT_NE(created.depthAttachmentView->vk, created.depthAttachment->imageView);
        }
        EXPECT_EQ(seen.views, views);

        for (const rhi::VulkanTexture* texture : everything) {
            const bool expected = std::find(e.contained.begin(), e.contained.end(), texture) != e.contained.end();
            EXPECT_EQ(created.contains(texture), expected) << (texture - everything[0]);
        }
        EXPECT_FALSE(created.contains(nullptr));
    }

    // No attachment at all would be a 0 x 0 framebuffer: refused before the driver sees it.
    passes.clear();
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createFramebuffer({}); }, {}),
              "Unable to create a framebuffer without any attachment");
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(FramebufferSwap::calls(), std::size(cases));

    // A driver failure takes the pass with it; the owned depth view goes too (validation
    // reports anything left when the device ends).
    int passesDestroyed = 0;
    rhi_test::EntryPointSwap<vkDestroyRenderPass> destroyPass([&](VkDevice d, VkRenderPass p, const VkAllocationCallbacks* a) {
        passesDestroyed += p != VK_NULL_HANDLE;
        decltype(destroyPass)::original()(d, p, a);
    });
    failFramebuffer = true;
    RenderFramebufferDesc desc;
    desc.depthAttachment = depth32S8.get();
    const std::string failure = "Vulkan vkCreateFramebuffer failed (VkResult -1)";
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createFramebuffer(desc); }, {failure}), failure);
    EXPECT_EQ(passesDestroyed, 1);
}

} // namespace
