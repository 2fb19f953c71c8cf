#include "memory_types.hpp"

#include <algorithm>
#include <bit>

namespace gpualloc::detail {

namespace {

constexpr VkMemoryPropertyFlags special_properties = VK_MEMORY_PROPERTY_PROTECTED_BIT |
                                                     VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT |
                                                     VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD |
                                                     VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD;

struct Preference {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags unwanted = 0;
};

Preference preference_for(const MemoryRequest& request) {
    Preference p;
    p.required = request.required;
    switch (request.use) {
    case MemoryUse::any:
        break;
    case MemoryUse::device:
        // Host-visible device memory is scarce on discrete cards; leave it to those who map.
        p.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        p.unwanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        break;
    case MemoryUse::host_sequential_write:
        // Write-combined system memory: no flushes, no cache pollution, no device memory used up.
        p.required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        p.preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        p.unwanted = VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case MemoryUse::host_random_read:
        // Reads from uncached memory are very slow; cached is worth an invalidate.
        p.required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        p.preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        p.unwanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    }
    p.unwanted &= ~p.required;
    return p;
}

} // namespace

std::vector<uint32_t> rank_memory_types(const VkPhysicalDeviceMemoryProperties& memory, uint32_t type_bits,
                                        const MemoryRequest& request) {
    const Preference p = preference_for(request);
    const uint32_t allowed = type_bits & request.allowed_types;
    struct Ranked {
        uint32_t type;
        int cost;
    };
    std::vector<Ranked> ranked;
    for (uint32_t type = 0; type < memory.memoryTypeCount && type < VK_MAX_MEMORY_TYPES; type++) {
        if ((allowed & (1u << type)) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags flags = memory.memoryTypes[type].propertyFlags;
        if ((flags & p.required) != p.required || (flags & special_properties & ~p.required) != 0) {
            continue;
        }
        const int cost = std::popcount(p.preferred & ~flags) + std::popcount(p.unwanted & flags);
        ranked.push_back({type, cost});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.cost < b.cost; });
    std::vector<uint32_t> types;
    for (const Ranked& r : ranked) {
        types.push_back(r.type);
    }
    return types;
}

} // namespace gpualloc::detail
