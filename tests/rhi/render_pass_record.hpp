#pragma once

// A render pass as the driver was asked to create it, copied out of its create-info.

#include <volk.h>

#include <vector>

namespace rhi_test {

struct SeenPass {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    bool depthReferenced = false;
    VkAttachmentReference depthReference{};
};

inline SeenPass passOf(const VkRenderPassCreateInfo& info) {
    SeenPass pass;
    pass.attachments.assign(info.pAttachments, info.pAttachments + info.attachmentCount);
    const VkSubpassDescription& subpass = info.pSubpasses[0];
    pass.colorReferences.assign(subpass.pColorAttachments, subpass.pColorAttachments + subpass.colorAttachmentCount);
    if (subpass.pDepthStencilAttachment != nullptr) {
        pass.depthReferenced = true;
        pass.depthReference = *subpass.pDepthStencilAttachment;
    }
    return pass;
}

} // namespace rhi_test
