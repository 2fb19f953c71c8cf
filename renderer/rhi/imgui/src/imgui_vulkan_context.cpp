#include "rhi/imgui_vulkan_context.hpp"

#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_swap_chain.hpp"

#include <imgui.h>
#include <imgui_impl_vulkan.h>

#include <stdexcept>

namespace RE64 {

namespace {

// The backend's entry points, looked up on the instance handed over as user data.
PFN_vkVoidFunction loadInstanceFunction(const char* name, void* instance) {
    return vkGetInstanceProcAddr(static_cast<VkInstance>(instance), name);
}

} // namespace

VulkanContext::VulkanContext(rhi::RenderDevice* renderDevice, const rhi::RenderSwapChain* renderSwapChain,
                             ResultCheck check) {
    auto* vulkanDevice = dynamic_cast<rhi::VulkanDevice*>(renderDevice);
    auto* swapChain = dynamic_cast<const rhi::VulkanSwapChain*>(renderSwapChain);
    if (vulkanDevice == nullptr || swapChain == nullptr || swapChain->commandQueue == nullptr) {
        throw std::invalid_argument("The overlay's Vulkan context needs a Vulkan device and swap chain");
    }
    VkInstance instance = vulkanDevice->renderInterface->instance;
    if (!ImGui_ImplVulkan_LoadFunctions(&loadInstanceFunction, instance)) {
        throw std::runtime_error("The overlay's Vulkan backend could not load its Vulkan entry points");
    }
    device = vulkanDevice->vk;
    try {
        const VkFormat colorFormat = rhi::toVk(swapChain->format);
        renderPass = rhi::VulkanGraphicsPipeline::createRenderPass(vulkanDevice, &colorFormat, 1, VK_FORMAT_UNDEFINED,
                                                                   VK_SAMPLE_COUNT_1_BIT);
        descriptorPool = rhi::VulkanDescriptorSet::createDescriptorPool(
            vulkanDevice, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);

        rhi::VulkanCommandQueue* queue = swapChain->commandQueue;
        ImGui_ImplVulkan_InitInfo info{};
        info.Instance = instance;
        info.PhysicalDevice = vulkanDevice->physicalDevice;
        info.Device = device;
        info.QueueFamily = queue->familyIndex;
        info.Queue = queue->queue->vk;
        info.PipelineCache = VK_NULL_HANDLE;
        info.DescriptorPool = descriptorPool;
        info.Subpass = 0;
        info.MinImageCount = 2;
        info.ImageCount = 2;
        info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
        info.Allocator = nullptr;
        info.CheckVkResultFn = check;
        if (!ImGui_ImplVulkan_Init(&info, renderPass)) {
            throw std::runtime_error("The overlay's Vulkan backend could not start");
        }
        backendReady = true;

        // The font upload copies outside any render pass, on the presenting queue; the overlay's
        // first draw comes after this wait.
        std::unique_ptr<rhi::RenderCommandList> list = queue->createCommandList();
        std::unique_ptr<rhi::RenderCommandFence> uploaded = vulkanDevice->createCommandFence();
        list->begin();
        ImGui_ImplVulkan_CreateFontsTexture(static_cast<rhi::VulkanCommandList*>(list.get())->vk);
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, uploaded.get()) == 0) {
            throw std::runtime_error("The overlay's font texture could not be submitted");
        }
        queue->waitForCommandFence(uploaded.get());
        ImGui_ImplVulkan_DestroyFontUploadObjects();
    } catch (...) {
        release();
        throw;
    }
}

VulkanContext::~VulkanContext() {
    release();
}

void VulkanContext::release() {
    if (backendReady) {
        ImGui_ImplVulkan_Shutdown();
        backendReady = false;
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device, renderPass, nullptr);
        renderPass = VK_NULL_HANDLE;
    }
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        descriptorPool = VK_NULL_HANDLE;
    }
}

void VulkanContext::newFrame() {
    ImGui_ImplVulkan_NewFrame();
}

void VulkanContext::draw(ImDrawData* drawData, rhi::RenderCommandList* commandList) {
    auto* list = static_cast<rhi::VulkanCommandList*>(commandList);
    if (list->targetFramebuffer == nullptr) {
        throw std::logic_error("The overlay draws only into a list with a framebuffer set");
    }
    list->openRenderPass();
    ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
}

} // namespace RE64
