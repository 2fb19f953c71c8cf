#pragma once

// A pretend Vulkan device for the allocator's tests: memory objects are host byte arrays, and every
// call checks the rules Vulkan's validation would (one map per memory object, flush ranges inside a
// mapping and on atom boundaries, binds inside the memory at the resource's alignment), failing
// the running test when one is broken.

#include "gpualloc/gpualloc.hpp"

#include <cstddef>
#include <map>
#include <vector>

namespace gpualloc_test {

struct FakeMemory {
    std::vector<std::byte> bytes;
    uint32_t type = 0;
    bool mapped = false;
    bool device_address = false;
    VkBuffer dedicated_buffer = VK_NULL_HANDLE;
    VkImage dedicated_image = VK_NULL_HANDLE;
};

struct FakeResource {
    VkMemoryRequirements requirements{};
    bool prefers_dedicated = false;
    VkDeviceMemory bound = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
};

struct FakeGpu {
    FakeGpu();
    ~FakeGpu();

    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    uint32_t failing_types = 0;                      // vkAllocateMemory fails with out-of-device-memory here
    VkResult bind_result = VK_SUCCESS;               // what the next binds return
    VkDeviceSize buffer_alignment = 256;             // requirements of created buffers
    VkDeviceSize buffer_prefers_dedicated_from = UINT64_MAX; // buffers at least this large prefer their own memory

    std::map<VkDeviceMemory, FakeMemory> allocations;
    std::map<uint64_t, FakeResource> resources; // buffers and images by handle value
    uint32_t allocate_calls = 0;
    uint32_t map_calls = 0;
    uint32_t unmap_calls = 0;
    uint32_t create_calls = 0;
    std::vector<VkMappedMemoryRange> flushes;
    std::vector<VkMappedMemoryRange> invalidates;
    uint64_t next_handle = 0x1000;

    // The allocator's description for this device.
    gpualloc::AllocatorDesc desc(VkDeviceSize block_size = 1 << 20) const;
};

// Memory types: flags and heap index per type; heap sizes per heap.
void set_memory(FakeGpu& gpu, const std::vector<std::pair<VkMemoryPropertyFlags, uint32_t>>& types,
                const std::vector<VkDeviceSize>& heaps);

} // namespace gpualloc_test
