// The contract suite's Vulkan driver: a hidden window on the X test server, the software
// rasteriser with validation on, and the driver's calls watched through swapped entry points.
#include "contract/contract_driver.hpp"

#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_swap_chain.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_support/vulkan_validation.hpp"
#include "test_video.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace rhi_test {

namespace {

using namespace rhi;

// Every call watched, with the command buffer it was recorded into.
std::mutex eventsMutex;
std::vector<std::pair<VkCommandBuffer, std::string>> events; // guarded by eventsMutex

void addEvent(VkCommandBuffer commandBuffer, std::string event) {
    std::lock_guard lock(eventsMutex);
    events.emplace_back(commandBuffer, std::move(event));
}

// The interface's stage bits whose Vulkan stages `mask` covers whole.
RenderBarrierStages stagesOf(VkPipelineStageFlags mask, const RenderDeviceCapabilities& capabilities) {
    RenderBarrierStages stages = RenderBarrierStage::NONE;
    for (RenderBarrierStages stage : {RenderBarrierStage::GRAPHICS, RenderBarrierStage::COMPUTE, RenderBarrierStage::COPY}) {
        const VkPipelineStageFlags flags = toVkBarrierStages(stage, capabilities);
        if ((mask & flags) == flags) {
            stages |= stage;
        }
    }
    return stages;
}

uint32_t layoutOf(VkImageLayout layout) {
    for (uint32_t value = 0; value <= uint32_t(RenderTextureLayout::PRESENT); value++) {
        if (toVk(static_cast<RenderTextureLayout>(value)) == layout) {
            return value;
        }
    }
    return 0xFFFFFFFF;
}

template <auto& Slot>
using Swap = std::unique_ptr<EntryPointSwap<Slot>>;

// Watches the recording calls for the life of the object.
struct CommandWatch {
    explicit CommandWatch(const RenderDeviceCapabilities& capabilities) {
        barrier = std::make_unique<EntryPointSwap<vkCmdPipelineBarrier>>(
            [&capabilities](VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst, VkDependencyFlags flags,
                            uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount,
                            const VkBufferMemoryBarrier* buffers, uint32_t imageCount, const VkImageMemoryBarrier* images) {
                std::ostringstream event;
                event << "barrier next=" << stagesOf(dst, capabilities) << " previous=" << stagesOf(src, capabilities)
                      << " buffers=" << bufferCount << " textures=";
                for (uint32_t i = 0; i < imageCount; i++) {
                    event << (i > 0 ? "," : "") << layoutOf(images[i].oldLayout) << ">" << layoutOf(images[i].newLayout);
                }
                addEvent(cb, event.str());
                EntryPointSwap<vkCmdPipelineBarrier>::original()(cb, src, dst, flags, memoryCount, memory, bufferCount,
                                                                 buffers, imageCount, images);
            });
        beginPass = std::make_unique<EntryPointSwap<vkCmdBeginRenderPass>>(
            [](VkCommandBuffer cb, const VkRenderPassBeginInfo* info, VkSubpassContents contents) {
                addEvent(cb, "pass begin");
                EntryPointSwap<vkCmdBeginRenderPass>::original()(cb, info, contents);
            });
        endPass = std::make_unique<EntryPointSwap<vkCmdEndRenderPass>>([](VkCommandBuffer cb) {
            addEvent(cb, "pass end");
            EntryPointSwap<vkCmdEndRenderPass>::original()(cb);
        });
        clear = std::make_unique<EntryPointSwap<vkCmdClearAttachments>>(
            [](VkCommandBuffer cb, uint32_t count, const VkClearAttachment* attachments, uint32_t rectCount,
               const VkClearRect* rects) {
                addEvent(cb, "clear");
                EntryPointSwap<vkCmdClearAttachments>::original()(cb, count, attachments, rectCount, rects);
            });
        draw = std::make_unique<EntryPointSwap<vkCmdDraw>>(
            [](VkCommandBuffer cb, uint32_t vertices, uint32_t instances, uint32_t firstVertex, uint32_t firstInstance) {
                addEvent(cb, "draw");
                EntryPointSwap<vkCmdDraw>::original()(cb, vertices, instances, firstVertex, firstInstance);
            });
        dispatch = std::make_unique<EntryPointSwap<vkCmdDispatch>>([](VkCommandBuffer cb, uint32_t x, uint32_t y, uint32_t z) {
            addEvent(cb, "dispatch");
            EntryPointSwap<vkCmdDispatch>::original()(cb, x, y, z);
        });
        resetQueries = std::make_unique<EntryPointSwap<vkCmdResetQueryPool>>(
            [](VkCommandBuffer cb, VkQueryPool pool, uint32_t first, uint32_t count) {
                addEvent(cb, "reset queries");
                EntryPointSwap<vkCmdResetQueryPool>::original()(cb, pool, first, count);
            });
        copyBuffer = std::make_unique<EntryPointSwap<vkCmdCopyBuffer>>(
            [](VkCommandBuffer cb, VkBuffer src, VkBuffer dst, uint32_t count, const VkBufferCopy* regions) {
                addEvent(cb, "copy buffer");
                EntryPointSwap<vkCmdCopyBuffer>::original()(cb, src, dst, count, regions);
            });
        copyImage = std::make_unique<EntryPointSwap<vkCmdCopyImage>>(
            [](VkCommandBuffer cb, VkImage src, VkImageLayout srcLayout, VkImage dst, VkImageLayout dstLayout,
               uint32_t count, const VkImageCopy* regions) {
                addEvent(cb, "copy image");
                EntryPointSwap<vkCmdCopyImage>::original()(cb, src, srcLayout, dst, dstLayout, count, regions);
            });
        resolve = std::make_unique<EntryPointSwap<vkCmdResolveImage>>(
            [](VkCommandBuffer cb, VkImage src, VkImageLayout srcLayout, VkImage dst, VkImageLayout dstLayout,
               uint32_t count, const VkImageResolve* regions) {
                addEvent(cb, "resolve");
                EntryPointSwap<vkCmdResolveImage>::original()(cb, src, srcLayout, dst, dstLayout, count, regions);
            });
    }

    Swap<vkCmdPipelineBarrier> barrier;
    Swap<vkCmdBeginRenderPass> beginPass;
    Swap<vkCmdEndRenderPass> endPass;
    Swap<vkCmdClearAttachments> clear;
    Swap<vkCmdDraw> draw;
    Swap<vkCmdDispatch> dispatch;
    Swap<vkCmdResetQueryPool> resetQueries;
    Swap<vkCmdCopyBuffer> copyBuffer;
    Swap<vkCmdCopyImage> copyImage;
    Swap<vkCmdResolveImage> resolve;
};

template <auto& Slot>
ContractGuard failing(VkResult result) {
    return std::make_shared<EntryPointSwap<Slot>>([result](auto...) { return result; });
}

class VulkanContractDriver : public ContractDriver {
public:
    VulkanContractDriver() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        if (initialiseTestVideo() != 0) {
            throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        }
        sdlWindow = SDL_CreateWindow("rhi contract", 40, 30, 160, 120, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        if (sdlWindow == nullptr) {
            throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        }
        messenger = dwg::test::validation_messenger_info();
        renderInterface = CreateVulkanInterface(sdlWindow, &messenger);
        if (renderInterface == nullptr || (ownedDevice = renderInterface->createDevice("")) == nullptr) {
            throw std::runtime_error("no Vulkan device on the software rasteriser");
        }
    }

    ~VulkanContractDriver() override {
        noArea.reset();
        ownedDevice.reset();
        renderInterface.reset();
        SDL_DestroyWindow(sdlWindow);
        SDL_Quit();
    }

    ContractDriverKind kind() const override { return ContractDriverKind::Vulkan; }

    RenderDevice& device() override { return *ownedDevice; }

    ContractGuard failCreation(ContractCreation what) override {
        switch (what) {
        case ContractCreation::Fence:
            return failing<vkCreateFence>(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        case ContractCreation::Semaphore:
            return failing<vkCreateSemaphore>(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        case ContractCreation::Sampler:
            return failing<vkCreateSampler>(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        case ContractCreation::QueryPool:
            return failing<vkCreateQueryPool>(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        }
        return nullptr;
    }

    ContractGuard refuseSubmission() override { return failing<vkQueueSubmit>(VK_ERROR_DEVICE_LOST); }

    ContractGuard watchCommands() override {
        {
            std::lock_guard lock(eventsMutex);
            events.clear();
        }
        return std::make_shared<CommandWatch>(ownedDevice->getCapabilities());
    }

    std::vector<std::string> commandEvents(const RenderCommandList& list) override {
        const VkCommandBuffer commandBuffer = static_cast<const VulkanCommandList&>(list).vk;
        std::vector<std::string> seen;
        std::lock_guard lock(eventsMutex);
        for (const auto& [buffer, event] : events) {
            if (buffer == commandBuffer) {
                seen.push_back(event);
            }
        }
        return seen;
    }

    SDL_Window* window() override { return sdlWindow; }

    void setWindowSize(uint32_t width, uint32_t height) override {
        // SDL keeps a window at least one pixel wide; a surface without area is what the driver
        // then reports, so that is where the area goes.
        if (width == 0 || height == 0) {
            noArea = std::make_unique<EntryPointSwap<vkGetPhysicalDeviceSurfaceCapabilitiesKHR>>(
                [](VkPhysicalDevice physical, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* out) {
                    const VkResult result =
                        EntryPointSwap<vkGetPhysicalDeviceSurfaceCapabilitiesKHR>::original()(physical, surface, out);
                    out->currentExtent = {0, 0};
                    return result;
                });
            return;
        }
        noArea.reset();
        SDL_SetWindowSize(sdlWindow, int(width), int(height));
    }

    void surfaceImageCounts(RenderSwapChain& chain, uint32_t& minimum, uint32_t& maximum) override {
        const auto& vulkanChain = static_cast<const VulkanSwapChain&>(chain);
        VkSurfaceCapabilitiesKHR surface{};
        checkVulkanResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vulkanChain.commandQueue->device->physicalDevice,
                                                                     vulkanChain.surface, &surface),
                          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
        minimum = surface.minImageCount;
        maximum = surface.maxImageCount;
    }

private:
    SDL_Window* sdlWindow = nullptr;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> ownedDevice;
    std::unique_ptr<EntryPointSwap<vkGetPhysicalDeviceSurfaceCapabilitiesKHR>> noArea;
};

} // namespace

std::unique_ptr<ContractDriver> createContractDriver() {
    return std::make_unique<VulkanContractDriver>();
}

} // namespace rhi_test
