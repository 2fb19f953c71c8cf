#pragma once

// A Vulkan command list: one primary command buffer from a command pool of its own, created for
// the family of the queue that made it, so it may be re-recorded once its submission is done.

#include "rhi/render_interface.hpp"

#include <volk.h>

namespace rhi {

class VulkanCommandQueue;

class VulkanCommandList : public RenderCommandList {
public:
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;

    // Throws on failure; nothing is left behind.
    explicit VulkanCommandList(VulkanCommandQueue* commandQueue);
    ~VulkanCommandList() override;
    VulkanCommandList(const VulkanCommandList&) = delete;
    VulkanCommandList& operator=(const VulkanCommandList&) = delete;
};

} // namespace rhi
