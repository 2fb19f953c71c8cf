#pragma once

// The Vulkan swap chain of one SDL window: owns the window's surface and the chain, wraps each
// chain image in a VulkanTexture that never destroys it, and presents on the creating queue's
// native queue under that queue's mutex.

#include "rhi/render_interface.hpp"
#include "rhi/vulkan_texture.hpp"

#include <volk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rhi {

class VulkanCommandQueue;

// Images to ask for: at least the surface's minimum, at most its maximum when that is not 0.
uint32_t swapChainImageCount(const VkSurfaceCapabilitiesKHR& surface, uint32_t requested);

// The chain's extent: the surface's current extent, or the window size clamped to the surface's
// limits when the surface lets the chain decide (current width 0xFFFFFFFF).
VkExtent2D swapChainExtent(const VkSurfaceCapabilitiesKHR& surface, uint32_t windowWidth, uint32_t windowHeight);

// The present id wait() waits for after `presentCount` presents, none while fewer than
// `maxFrameLatency` presents were made.
std::optional<uint64_t> presentIdToWaitFor(uint64_t presentCount, uint32_t maxFrameLatency);

// Hz from a refresh cycle in nanoseconds, rounded to the nearest; 0 for a zero cycle.
uint32_t refreshRateFromCycle(uint64_t refreshDurationNs);

class VulkanSwapChain : public RenderSwapChain {
public:
    SDL_Window* window = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWait = false;
    uint32_t maxFrameLatency = 0;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t requestedBufferCount = 0;
    uint32_t windowWidth = 0; // of the window when the chain was last built
    uint32_t windowHeight = 0;
    VkSwapchainCreateInfoKHR createInfo{};
    VkSurfaceFormatKHR pickedSurfaceFormat{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures; // one per chain image, in image order
    uint64_t currentPresentId = 0;
    bool immediatePresentModeSupported = false;
    bool supportsCopySource = false;
    bool surfaceLost = false; // set once, by the first call that found the surface lost

    // Throws std::runtime_error (leaving nothing behind) when the queue cannot present to the
    // window, the surface has no image of the format, or the description asks for present wait on
    // a device without it. Creates no chain: the first resize() does.
    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    VulkanSwapChain(const VulkanSwapChain&) = delete;
    VulkanSwapChain& operator=(const VulkanSwapChain&) = delete;

    bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    bool isPresentationRateLimited() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    bool supportsTextureCopySource() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    SDL_Window* getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    // A call that finds the surface lost (its window destroyed) ends the chain's presenting: it
    // prints one line, acquire, present and resize answer false from then on, and the chain waits
    // for its owner to destroy it. Nothing throws for it.
    void loseSurface(const char* call);
    bool isSurfaceLost() const;

private:
    void getWindowSize(uint32_t& dstWidth, uint32_t& dstHeight) const;
    void releaseSwapChain();
    void releaseImageViews();
    VkDevice vkDevice() const;
};

} // namespace rhi
