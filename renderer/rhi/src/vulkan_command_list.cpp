#include "rhi/vulkan_command_list.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_queue.hpp"

namespace rhi {

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* commandQueue) : commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Each list resets its own buffer when it is recorded again.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = commandQueue->familyIndex;
    checkVulkanResult(vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool), "vkCreateCommandPool");

    VkCommandBufferAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    const VkResult result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
        vk = VK_NULL_HANDLE;
        checkVulkanResult(result, "vkAllocateCommandBuffers");
    }
}

VulkanCommandList::~VulkanCommandList() {
    VulkanDevice* device = commandQueue->device;
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

} // namespace rhi
