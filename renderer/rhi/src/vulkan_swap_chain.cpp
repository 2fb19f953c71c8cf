#include "rhi/vulkan_swap_chain.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_submission_trace.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace rhi {

namespace {

constexpr VkImageUsageFlags SwapChainUsages = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr uint64_t PresentWaitTimeoutNs = 100'000'000;

VkSurfaceCapabilitiesKHR surfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
    VkSurfaceCapabilitiesKHR capabilities{};
    checkVulkanResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities),
                      "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    return capabilities;
}

// Whether the chain can go on after `result`: on success and when out of date (a resize follows).
// A lost surface is the window gone; anything else is a failure of the device and throws.
bool usableResult(VkResult result, const char* call, VulkanSwapChain& chain) {
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
        return true;
    }
    if (result == VK_ERROR_SURFACE_LOST_KHR) {
        chain.loseSurface(call);
        return false;
    }
    if (result != VK_ERROR_OUT_OF_DATE_KHR) {
        checkVulkanResult(result, call);
    }
    return false;
}

VkCompositeAlphaFlagBitsKHR pickCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    for (VkCompositeAlphaFlagBitsKHR alpha :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        if ((supported & alpha) != 0) {
            return alpha;
        }
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

} // namespace

uint32_t swapChainImageCount(const VkSurfaceCapabilitiesKHR& surface, uint32_t requested) {
    uint32_t count = std::max(surface.minImageCount, requested);
    if (surface.maxImageCount != 0) {
        count = std::min(count, surface.maxImageCount);
    }
    return count;
}

VkExtent2D swapChainExtent(const VkSurfaceCapabilitiesKHR& surface, uint32_t windowWidth, uint32_t windowHeight) {
    if (surface.currentExtent.width != 0xFFFFFFFFu) {
        return surface.currentExtent;
    }
    return {std::clamp(windowWidth, surface.minImageExtent.width, surface.maxImageExtent.width),
            std::clamp(windowHeight, surface.minImageExtent.height, surface.maxImageExtent.height)};
}

std::optional<uint64_t> presentIdToWaitFor(uint64_t presentCount, uint32_t maxFrameLatency) {
    if (maxFrameLatency == 0 || presentCount < maxFrameLatency) {
        return std::nullopt;
    }
    return presentCount - (maxFrameLatency - 1);
}

uint32_t refreshRateFromCycle(uint64_t refreshDurationNs) {
    if (refreshDurationNs == 0) {
        return 0;
    }
    return static_cast<uint32_t>((1'000'000'000ull + refreshDurationNs / 2) / refreshDurationNs);
}

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : window(desc.window), format(desc.format), presentWait(desc.presentWait), maxFrameLatency(desc.maxFrameLatency),
      commandQueue(commandQueue), requestedBufferCount(desc.bufferCount) {
    VulkanDevice* device = commandQueue->device;
    // A loaded vkWaitForPresentKHR proves nothing: the loader hands out entry points of extensions
    // the device never enabled.
    if (presentWait && !device->capabilities.presentWait) {
        throw std::invalid_argument("Present wait was asked for on a device without present wait.");
    }
    VkInstance instance = device->renderInterface->instance;
    if (SDL_Vulkan_CreateSurface(window, instance, &surface) != SDL_TRUE) {
        surface = VK_NULL_HANDLE;
        throw std::runtime_error(std::string("SDL_Vulkan_CreateSurface failed: ") + SDL_GetError());
    }
    try {
        VkBool32 presentSupported = VK_FALSE;
        checkVulkanResult(vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface,
                                                               &presentSupported),
                          "vkGetPhysicalDeviceSurfaceSupportKHR");
        if (presentSupported != VK_TRUE) {
            throw std::runtime_error("Command queue does not support present.");
        }

        const VkSurfaceCapabilitiesKHR capabilities = surfaceCapabilities(device->physicalDevice, surface);
        textureCount = swapChainImageCount(capabilities, requestedBufferCount);
        if (re64ProfileIntervalInstrumentationEnabled()) {
            std::fprintf(stderr, "RE64_PROFILE vulkan_surface min_images=%u max_images=%u requested_images=%u selected_images=%u\n",
                         capabilities.minImageCount, capabilities.maxImageCount, requestedBufferCount, textureCount);
        }

        uint32_t formatCount = 0;
        checkVulkanResult(vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr),
                          "vkGetPhysicalDeviceSurfaceFormatsKHR");
        std::vector<VkSurfaceFormatKHR> surfaceFormats(formatCount);
        checkVulkanResult(
            vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, surfaceFormats.data()),
            "vkGetPhysicalDeviceSurfaceFormatsKHR");
        surfaceFormats.resize(formatCount);

        uint32_t modeCount = 0;
        checkVulkanResult(vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr),
                          "vkGetPhysicalDeviceSurfacePresentModesKHR");
        std::vector<VkPresentModeKHR> modes(modeCount);
        checkVulkanResult(vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, modes.data()),
                          "vkGetPhysicalDeviceSurfacePresentModesKHR");
        modes.resize(modeCount);
        immediatePresentModeSupported = std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end();

        const VkFormat wanted = toVk(format);
        const auto found = std::find_if(surfaceFormats.begin(), surfaceFormats.end(),
                                        [&](const VkSurfaceFormatKHR& offered) { return offered.format == wanted; });
        if (found == surfaceFormats.end()) {
            throw std::runtime_error("No compatible surface formats were found.");
        }
        pickedSurfaceFormat = *found;
    } catch (...) {
        vkDestroySurfaceKHR(instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        throw;
    }
}

VulkanSwapChain::~VulkanSwapChain() {
    releaseImageViews();
    releaseSwapChain();
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(commandQueue->device->renderInterface->instance, surface, nullptr);
    }
    textures.clear();
}

VkDevice VulkanSwapChain::vkDevice() const {
    return commandQueue->device->vk;
}

void VulkanSwapChain::getWindowSize(uint32_t& dstWidth, uint32_t& dstHeight) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    dstWidth = static_cast<uint32_t>(std::max(w, 0));
    dstHeight = static_cast<uint32_t>(std::max(h, 0));
}

void VulkanSwapChain::releaseSwapChain() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(vkDevice(), vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

void VulkanSwapChain::releaseImageViews() {
    for (auto& texture : textures) {
        if (texture->imageView != VK_NULL_HANDLE) {
            vkDestroyImageView(vkDevice(), texture->imageView, nullptr);
            texture->imageView = VK_NULL_HANDLE;
        }
    }
}

void VulkanSwapChain::loseSurface(const char* call) {
    if (!surfaceLost) {
        std::fprintf(stderr, "The window's Vulkan surface is lost (%s): nothing more is presented\n", call);
    }
    surfaceLost = true;
}

bool VulkanSwapChain::isSurfaceLost() const {
    return surfaceLost;
}

bool VulkanSwapChain::resize() {
    // A lost surface never comes back: its window is gone.
    if (surfaceLost) {
        return false;
    }
    uint32_t sizeWidth = 0;
    uint32_t sizeHeight = 0;
    getWindowSize(sizeWidth, sizeHeight);
    if (sizeWidth == 0 || sizeHeight == 0) {
        width = sizeWidth;
        height = sizeHeight;
        return false;
    }

    VulkanDevice* device = commandQueue->device;
    VkSurfaceCapabilitiesKHR capabilities{};
    if (!usableResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities),
                      "vkGetPhysicalDeviceSurfaceCapabilitiesKHR", *this)) {
        return false;
    }
    const VkExtent2D extent = swapChainExtent(capabilities, sizeWidth, sizeHeight);
    if (extent.width == 0 || extent.height == 0) {
        width = 0;
        height = 0;
        return false;
    }
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) == 0) {
        throw std::runtime_error("Vulkan surface does not support color attachment usage.");
    }

    createInfo = VkSwapchainCreateInfoKHR{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    createInfo.surface = surface;
    createInfo.minImageCount = swapChainImageCount(capabilities, requestedBufferCount);
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = capabilities.supportedUsageFlags & SwapChainUsages;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                                  ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                                  : capabilities.currentTransform;
    createInfo.compositeAlpha = pickCompositeAlpha(capabilities.supportedCompositeAlpha);
    createInfo.presentMode = requiredPresentMode;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = vk;

    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(vkDevice(), &createInfo, nullptr, &created);
    // The old chain goes whatever the result; releaseSwapChain clears the handle, so a failed
    // creation leaves no destroyed chain behind for the destructor.
    releaseImageViews();
    textures.clear();
    releaseSwapChain();
    if (!usableResult(result, "vkCreateSwapchainKHR", *this)) {
        return false;
    }
    vk = created;

    try {
        uint32_t imageCount = 0;
        checkVulkanResult(vkGetSwapchainImagesKHR(vkDevice(), vk, &imageCount, nullptr), "vkGetSwapchainImagesKHR(count)");
        if (imageCount < createInfo.minImageCount) {
            throw std::runtime_error("Vulkan swapchain returned fewer images than requested.");
        }
        std::vector<VkImage> images(imageCount);
        checkVulkanResult(vkGetSwapchainImagesKHR(vkDevice(), vk, &imageCount, images.data()), "vkGetSwapchainImagesKHR");
        images.resize(imageCount);

        for (VkImage image : images) {
            auto texture = std::make_unique<VulkanTexture>(device, image);
            texture->desc.dimension = RenderTextureDimension::TEXTURE_2D;
            texture->desc.width = extent.width;
            texture->desc.height = extent.height;
            texture->desc.depth = 1;
            texture->desc.mipLevels = 1;
            texture->desc.arraySize = 1;
            texture->desc.format = format;
            texture->desc.flags = RenderTextureFlag::RENDER_TARGET;
            texture->format = pickedSurfaceFormat.format;
            texture->fillSubresourceRange();
            texture->createImageView(pickedSurfaceFormat.format);
            textures.push_back(std::move(texture));
        }
    } catch (...) {
        releaseImageViews();
        textures.clear();
        releaseSwapChain();
        throw;
    }

    textureCount = static_cast<uint32_t>(textures.size());
    width = extent.width;
    height = extent.height;
    supportsCopySource = (createInfo.imageUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    presentMode = requiredPresentMode;
    currentPresentId = 0;
    windowWidth = sizeWidth;
    windowHeight = sizeHeight;
    if (re64ProfileIntervalInstrumentationEnabled()) {
        std::fprintf(stderr, "RE64_PROFILE vulkan_swapchain images=%u present_mode=%d\n", textureCount,
                     static_cast<int>(presentMode));
    }
    return true;
}

bool VulkanSwapChain::needsResize() const {
    uint32_t sizeWidth = 0;
    uint32_t sizeHeight = 0;
    getWindowSize(sizeWidth, sizeHeight);
    return isEmpty() || sizeWidth != windowWidth || sizeHeight != windowHeight || requiredPresentMode != presentMode;
}

void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    requiredPresentMode = (vsyncEnabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR
                                                                           : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

bool VulkanSwapChain::isVsyncEnabled() const {
    return presentMode == VK_PRESENT_MODE_FIFO_KHR || presentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

bool VulkanSwapChain::isPresentationRateLimited() const {
    return presentMode == VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t VulkanSwapChain::getWidth() const {
    return width;
}

uint32_t VulkanSwapChain::getHeight() const {
    return height;
}

bool VulkanSwapChain::supportsTextureCopySource() const {
    return supportsCopySource;
}

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textures[textureIndex].get();
}

uint32_t VulkanSwapChain::getTextureCount() const {
    return textureCount;
}

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    auto* semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore);
    const VkResult result = vkAcquireNextImageKHR(vkDevice(), vk, UINT64_MAX,
                                                  semaphore != nullptr ? semaphore->vk : VK_NULL_HANDLE, VK_NULL_HANDLE,
                                                  textureIndex);
    return usableResult(result, "vkAcquireNextImageKHR", *this);
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    thread_local std::vector<VkSemaphore> waitSemaphoresVector;
    waitSemaphoresVector.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waitSemaphoresVector.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }

    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = waitSemaphoreCount;
    info.pWaitSemaphores = waitSemaphoreCount > 0 ? waitSemaphoresVector.data() : nullptr;
    info.swapchainCount = 1;
    info.pSwapchains = &vk;
    info.pImageIndices = &textureIndex;

    VkPresentIdKHR presentId{VK_STRUCTURE_TYPE_PRESENT_ID_KHR};
    uint64_t id = 0;
    if (presentWait) {
        id = ++currentPresentId;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &id;
        info.pNext = &presentId;
    }

    VulkanQueue* nativeQueue = commandQueue->queue;
    VkResult result = VK_SUCCESS;
    {
        std::unique_lock<std::mutex> lock(*nativeQueue->mutex);
        result = vkQueuePresentKHR(nativeQueue->vk, &info);
    }
    return usableResult(result, "vkQueuePresentKHR", *this);
}

void VulkanSwapChain::wait() {
    const std::optional<uint64_t> id = presentIdToWaitFor(currentPresentId, maxFrameLatency);
    if (!id.has_value()) {
        return;
    }
    const VkResult result = vkWaitForPresentKHR(vkDevice(), vk, *id, PresentWaitTimeoutNs);
    if (result != VK_TIMEOUT) {
        usableResult(result, "vkWaitForPresentKHR", *this);
    }
}

SDL_Window* VulkanSwapChain::getWindow() const {
    return window;
}

bool VulkanSwapChain::isEmpty() const {
    return vk == VK_NULL_HANDLE || width == 0 || height == 0;
}

uint32_t VulkanSwapChain::getRefreshRate() const {
    // Gated on the capability: a loaded entry point alone does not mean the extension is enabled.
    if (isEmpty() || !commandQueue->device->capabilities.displayTiming || vkGetRefreshCycleDurationGOOGLE == nullptr) {
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration{};
    const VkResult result = vkGetRefreshCycleDurationGOOGLE(vkDevice(), vk, &duration);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkGetRefreshCycleDurationGOOGLE failed with error code 0x%X.\n", static_cast<unsigned>(result));
        return 0;
    }
    return refreshRateFromCycle(duration.refreshDuration);
}

} // namespace rhi
