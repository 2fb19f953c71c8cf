// Creates and destroys 10,000 small vertex buffers through the render interface (sub-allocated
// from shared blocks), then the same buffers with one vkAllocateMemory each, in the same run, and
// prints both times and their ratio. Run it without the validation layer (unset VK_INSTANCE_LAYERS)
// and with VK_ICD_FILENAMES naming the driver to measure.
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int bufferCount = 10000;
constexpr int liveAtOnce = 1000; // drivers may cap live allocations at 4096
constexpr uint64_t bufferSize = 256;
constexpr int repeats = 5;

using Clock = std::chrono::steady_clock;

double throughInterface(rhi::RenderDevice& device) {
    std::vector<std::unique_ptr<rhi::RenderBuffer>> buffers;
    buffers.reserve(liveAtOnce);
    const auto start = Clock::now();
    for (int done = 0; done < bufferCount; done += liveAtOnce) {
        for (int i = 0; i < liveAtOnce; i++) {
            buffers.push_back(device.createBuffer({bufferSize, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::VERTEX, false}));
        }
        buffers.clear();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double allocationEach(rhi::VulkanDevice& device) {
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(device.physicalDevice, &memory);
    struct Owned {
        VkBuffer buffer;
        VkDeviceMemory memory;
    };
    std::vector<Owned> owned;
    owned.reserve(liveAtOnce);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = bufferSize;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    const auto start = Clock::now();
    for (int done = 0; done < bufferCount; done += liveAtOnce) {
        for (int i = 0; i < liveAtOnce; i++) {
            Owned o{};
            if (vkCreateBuffer(device.vk, &info, nullptr, &o.buffer) != VK_SUCCESS) {
                std::fprintf(stderr, "vkCreateBuffer failed\n");
                return -1;
            }
            VkMemoryRequirements requirements;
            vkGetBufferMemoryRequirements(device.vk, o.buffer, &requirements);
            uint32_t type = 0;
            while (type < memory.memoryTypeCount && !(requirements.memoryTypeBits & (1u << type))) {
                type++;
            }
            VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            allocate.allocationSize = requirements.size;
            allocate.memoryTypeIndex = type;
            if (vkAllocateMemory(device.vk, &allocate, nullptr, &o.memory) != VK_SUCCESS ||
                vkBindBufferMemory(device.vk, o.buffer, o.memory, 0) != VK_SUCCESS) {
                std::fprintf(stderr, "vkAllocateMemory or vkBindBufferMemory failed\n");
                return -1;
            }
            owned.push_back(o);
        }
        for (const Owned& o : owned) {
            vkDestroyBuffer(device.vk, o.buffer, nullptr);
            vkFreeMemory(device.vk, o.memory, nullptr);
        }
        owned.clear();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    auto renderInterface = rhi::CreateVulkanInterface(nullptr);
    if (renderInterface == nullptr) {
        return 1;
    }
    auto device = renderInterface->createDevice("");
    if (device == nullptr) {
        return 1;
    }
    double best[2] = {1e300, 1e300};
    for (int r = 0; r < repeats; r++) {
        best[0] = std::min(best[0], throughInterface(*device));
        best[1] = std::min(best[1], allocationEach(static_cast<rhi::VulkanDevice&>(*device)));
    }
    std::printf("device: %s\n", device->getDescription().name.c_str());
    std::printf("%d buffers of %llu bytes, %d live at once, best of %d\n", bufferCount,
                static_cast<unsigned long long>(bufferSize), liveAtOnce, repeats);
    std::printf("render interface (shared blocks): %.2f ms\n", best[0]);
    std::printf("one vkAllocateMemory per buffer:   %.2f ms\n", best[1]);
    std::printf("ratio (per-buffer allocation / render interface): %.2f\n", best[1] / best[0]);
    return 0;
}
