#include "rhi/vulkan_query_pool.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_timestamps.hpp"

#include <stdexcept>

namespace rhi {

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    if (queryCount == 0) {
        throw std::invalid_argument("Vulkan query pool of 0 queries");
    }
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    checkVulkanResult(vkCreateQueryPool(device->vk, &info, nullptr, &vk), "vkCreateQueryPool");
    results.resize(queryCount);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyQueryPool(device->vk, vk, nullptr);
    }
}

void VulkanQueryPool::queryResults(uint32_t queryFirst, uint32_t queryCount) {
    queryResultsIndex = 0;
    queryResultsCount = 0;
    const auto total = static_cast<uint32_t>(results.size());
    if (queryFirst > total || queryCount > total - queryFirst || queryCount == 0) {
        return;
    }
    const VkResult result =
        vkGetQueryPoolResults(device->vk, vk, queryFirst, queryCount, size_t(queryCount) * sizeof(uint64_t),
                              &results[queryFirst], sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (result == VK_NOT_READY) {
        return; // the GPU is not there yet; the caller asks again later
    }
    checkVulkanResult(result, "vkGetQueryPoolResults");

    const auto factor = quantiseTimestampPeriod(device->physicalDeviceProperties.limits.timestampPeriod);
    if (!factor) {
        return;
    }
    for (uint32_t q = queryFirst; q < queryFirst + queryCount; q++) {
        const auto nanoseconds = ticksToNanoseconds(results[q], *factor);
        if (!nanoseconds) {
            return; // a time beyond 64 bits is no time: the range stays empty rather than wrapped
        }
        results[q] = *nanoseconds;
    }
    queryResultsIndex = queryFirst;
    queryResultsCount = queryCount;
}

const uint64_t* VulkanQueryPool::getResults() const {
    return results.data();
}

uint32_t VulkanQueryPool::getCount() const {
    return static_cast<uint32_t>(results.size());
}

} // namespace rhi
