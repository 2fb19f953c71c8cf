#pragma once

// A Vulkan framebuffer with a render pass of its own that matches its attachments, so a command
// list can begin that pass when the framebuffer is set and draw with any graphics pipeline whose
// compatible pass has the same formats and sample count. Its size is that of the first colour
// target (else the depth target), reduced to any smaller attachment.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <memory>
#include <vector>

namespace rhi {

class VulkanDevice;
class VulkanTexture;
class VulkanTextureView;

// The depth attachment of a framebuffer's pass. Writable depth loads and stores in
// DEPTH_STENCIL_ATTACHMENT_OPTIMAL; read-only depth stays in DEPTH_STENCIL_READ_ONLY_OPTIMAL and
// neither loads nor stores where the device has the none load/store ops, else loads and stores.
VkAttachmentDescription framebufferDepthAttachment(VkFormat format, VkSampleCountFlagBits samples, bool readOnly,
                                                   bool loadStoreOpNoneSupported);

// Throws std::invalid_argument for a desc without any attachment: its size would be 0 x 0, which
// Vulkan rejects.
void checkFramebufferDesc(const RenderFramebufferDesc& desc);

class VulkanFramebuffer : public RenderFramebuffer {
public:
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<const VulkanTexture*> colorAttachments; // in attachment order
    const VulkanTexture* depthAttachment = nullptr;
    // Made here for a depth-stencil target so the attachment has a view of its own.
    std::unique_ptr<VulkanTextureView> depthAttachmentView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;

    // Throws on failure; nothing is left behind.
    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    VulkanFramebuffer(const VulkanFramebuffer&) = delete;
    VulkanFramebuffer& operator=(const VulkanFramebuffer&) = delete;

    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    // True for each colour texture and the depth texture.
    bool contains(const VulkanTexture* attachment) const;

private:
    void fitSize(const VulkanTexture& texture, bool first);
};

} // namespace rhi
