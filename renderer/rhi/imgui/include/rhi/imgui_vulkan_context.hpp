#pragma once

// The Vulkan side of the developer overlay: the render pass and descriptor pool made for Dear
// ImGui's Vulkan backend, the backend itself and its font texture. The overlay's user-interface
// context must be current on the calling thread for every operation, and only one context may
// exist at a time (the backend keeps its state in that context).

#include "rhi/render_interface.hpp"

#include <vulkan/vulkan_core.h>

struct ImDrawData;

namespace RE64 {

class VulkanContext {
public:
    // Reports a failing Vulkan call inside the backend; the backend goes on.
    using ResultCheck = void (*)(VkResult result);

    // Loads the backend's entry points from the device's instance, makes a render pass in the swap
    // chain's format (one sample, no depth) and a pool for one combined image sampler, initialises
    // the backend on the swap chain's queue and uploads the font texture there (the native queue's
    // mutex orders the upload with presenting). Throws std::runtime_error with rhi's reason when a
    // Vulkan object cannot be made; nothing is left behind.
    VulkanContext(rhi::RenderDevice* device, const rhi::RenderSwapChain* swapChain, ResultCheck check);
    // Shuts the backend down, then destroys the render pass and the pool. It does not wait for the
    // GPU: the owner makes sure no submitted drawing still uses them.
    ~VulkanContext();
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    // Starts a backend frame.
    void newFrame();
    // Records the draw data into the list's command buffer, inside the render pass of the list's
    // framebuffer (opened here when it is not open yet), which must be compatible with renderPass.
    void draw(ImDrawData* drawData, rhi::RenderCommandList* commandList);

    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;

private:
    void release();

    bool backendReady = false;
};

} // namespace RE64
