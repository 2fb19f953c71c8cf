#include "rhi/vulkan_framebuffer.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"

#include <algorithm>
#include <stdexcept>

namespace rhi {

namespace {

VkSampleCountFlagBits samplesOf(const VulkanTexture& texture) {
    return static_cast<VkSampleCountFlagBits>(texture.desc.multisampling.sampleCount);
}

// The whole texture as a view desc, for a depth target given without a view.
RenderTextureViewDesc wholeTextureView(const VulkanTexture& texture) {
    RenderTextureViewDesc view;
    view.format = texture.desc.format;
    const auto dimension = static_cast<uint32_t>(texture.desc.dimension);
    view.dimension = dimension >= 1 && dimension <= 3 ? static_cast<RenderTextureViewDimension>(dimension)
                                                      : RenderTextureViewDimension::UNKNOWN;
    view.mipLevels = 0xFFFFFFFF;
    view.mipSlice = 0;
    view.arraySize = 0xFFFFFFFF;
    view.arrayIndex = 0;
    return view;
}

} // namespace

VkAttachmentDescription framebufferDepthAttachment(VkFormat format, VkSampleCountFlagBits samples, bool readOnly,
                                                   bool loadStoreOpNoneSupported) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = samples;
    VkAttachmentLoadOp load = VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentStoreOp store = VK_ATTACHMENT_STORE_OP_STORE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    if (readOnly) {
        layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        if (loadStoreOpNoneSupported) {
            load = VK_ATTACHMENT_LOAD_OP_NONE_EXT;
            store = VK_ATTACHMENT_STORE_OP_NONE;
        }
    }
    attachment.loadOp = attachment.stencilLoadOp = load;
    attachment.storeOp = attachment.stencilStoreOp = store;
    attachment.initialLayout = attachment.finalLayout = layout;
    return attachment;
}

void checkFramebufferDesc(const RenderFramebufferDesc& desc) {
    if (desc.colorAttachmentsCount == 0 && desc.depthAttachment == nullptr && desc.depthAttachmentView == nullptr) {
        throw std::invalid_argument("Unable to create a framebuffer without any attachment");
    }
}

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    checkFramebufferDesc(desc);
    std::vector<VkImageView> imageViews;
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const RenderTextureView* given = desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        const VulkanTexture* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        VkImageView imageView = texture != nullptr ? texture->imageView : VK_NULL_HANDLE;
        RenderFormat format = texture != nullptr ? texture->desc.format : RenderFormat::UNKNOWN;
        if (given != nullptr) {
            const auto* view = static_cast<const VulkanTextureView*>(given);
            texture = view->texture;
            imageView = view->vk;
            format = view->desc.format;
        }
        if (texture == nullptr) {
            throw std::invalid_argument("Unable to create a framebuffer with a missing colour attachment");
        }
        colorAttachments.push_back(texture);
        imageViews.push_back(imageView);
        fitSize(*texture, i == 0);
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        VkAttachmentDescription attachment{};
        attachment.format = toVk(format);
        attachment.samples = samplesOf(*texture);
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
    }

    VkAttachmentReference depthReference{};
    if (desc.depthAttachmentView != nullptr || desc.depthAttachment != nullptr) {
        const VulkanTexture* texture;
        VkImageView imageView;
        RenderTextureViewDesc viewDesc;
        if (desc.depthAttachmentView != nullptr) {
            const auto* view = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
            texture = view->texture;
            imageView = view->vk;
            viewDesc = view->desc;
        } else {
            texture = static_cast<const VulkanTexture*>(desc.depthAttachment);
            imageView = texture->imageView;
            viewDesc = wholeTextureView(*texture);
        }
        depthAttachment = texture;
        if (viewDesc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            // Both aspects, so the pass can clear and write stencil too; the texture's own view
            // shows only depth, for shaders.
            depthAttachmentView = std::make_unique<VulkanTextureView>(
                texture, viewDesc, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
            imageView = depthAttachmentView->vk;
        }
        fitSize(*texture, colorAttachments.empty());
        const VkAttachmentDescription attachment = framebufferDepthAttachment(
            toVk(viewDesc.format), samplesOf(*texture), depthAttachmentReadOnly, device->loadStoreOpNoneSupported);
        depthReference = {static_cast<uint32_t>(attachments.size()), attachment.initialLayout};
        attachments.push_back(attachment);
        imageViews.push_back(imageView);
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = depthAttachment != nullptr ? &depthReference : nullptr;
    VkRenderPassCreateInfo passInfo{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    checkVulkanResult(vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass), "vkCreateRenderPass");

    VkFramebufferCreateInfo info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<uint32_t>(imageViews.size());
    info.pAttachments = imageViews.data();
    info.width = width;
    info.height = height;
    info.layers = 1;
    const VkResult result = vkCreateFramebuffer(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
        renderPass = VK_NULL_HANDLE;
        vk = VK_NULL_HANDLE;
        checkVulkanResult(result, "vkCreateFramebuffer");
    }
}

VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthAttachmentView.reset();
}

void VulkanFramebuffer::fitSize(const VulkanTexture& texture, bool first) {
    // Vulkan wants every attachment at least as large as the framebuffer: a smaller later one
    // bounds the size instead of making an invalid framebuffer.
    width = first ? texture.desc.width : std::min(width, texture.desc.width);
    height = first ? texture.desc.height : std::min(height, texture.desc.height);
}

uint32_t VulkanFramebuffer::getWidth() const {
    return width;
}

uint32_t VulkanFramebuffer::getHeight() const {
    return height;
}

bool VulkanFramebuffer::contains(const VulkanTexture* attachment) const {
    if (attachment == nullptr) {
        return false;
    }
    for (const VulkanTexture* texture : colorAttachments) {
        if (texture == attachment) {
            return true;
        }
    }
    return attachment == depthAttachment;
}

} // namespace rhi
