#pragma once

// GPU memory for Vulkan resources. Picks a memory type for what the caller means to do with the
// memory, carves small resources out of large device-memory blocks, and gives large images and
// resources the driver wants alone memory of their own. It knows no loader: every Vulkan call goes
// through the entry points handed over at creation, so a caller (or a test) decides what "Vulkan"
// is. Every operation may be called from several threads at once; one mutex inside guards the
// bookkeeping, and every Vulkan call that names a shared memory object (allocation, map, unmap,
// bind, flush, invalidate, free) runs under it, since Vulkan wants a mapped memory object used by
// one thread at a time.

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace gpualloc {

struct VulkanFunctions {
    PFN_vkGetPhysicalDeviceProperties vkGetPhysicalDeviceProperties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties vkGetPhysicalDeviceMemoryProperties = nullptr;
    PFN_vkAllocateMemory vkAllocateMemory = nullptr;
    PFN_vkFreeMemory vkFreeMemory = nullptr;
    PFN_vkMapMemory vkMapMemory = nullptr;
    PFN_vkUnmapMemory vkUnmapMemory = nullptr;
    PFN_vkFlushMappedMemoryRanges vkFlushMappedMemoryRanges = nullptr;
    PFN_vkInvalidateMappedMemoryRanges vkInvalidateMappedMemoryRanges = nullptr;
    // Needed only by create_buffer / destroy_buffer and create_image / destroy_image.
    PFN_vkCreateBuffer vkCreateBuffer = nullptr;
    PFN_vkDestroyBuffer vkDestroyBuffer = nullptr;
    PFN_vkGetBufferMemoryRequirements2 vkGetBufferMemoryRequirements2 = nullptr;
    PFN_vkBindBufferMemory vkBindBufferMemory = nullptr;
    PFN_vkCreateImage vkCreateImage = nullptr;
    PFN_vkDestroyImage vkDestroyImage = nullptr;
    PFN_vkGetImageMemoryRequirements2 vkGetImageMemoryRequirements2 = nullptr;
    PFN_vkBindImageMemory vkBindImageMemory = nullptr;
};

struct AllocatorDesc {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VulkanFunctions functions;
    // Every device-memory allocation gets the device-address flag; needed when buffers with
    // shader-device-address usage are bound, and allowed only when that feature is enabled.
    bool buffer_device_address = false;
    // Size of a shared block; 0 picks 64 MiB, or an eighth of the heap when that is smaller.
    VkDeviceSize block_size = 0;
    // Optimal-tiling images of at least this many bytes get memory of their own; 0 picks an
    // eighth of the block size.
    VkDeviceSize dedicated_image_size = 0;
};

// What the host will do with the memory; it decides which memory types are preferred.
enum class MemoryUse : uint32_t {
    any,                   // no preference: the best type is the first one allowed
    device,                // device-local preferred; host access not needed
    host_sequential_write, // host-visible required; the host writes, the device reads
    host_random_read,      // host-visible required; the device writes, the host reads (cached preferred)
};

class Pool;

struct MemoryRequest {
    MemoryUse use = MemoryUse::any;
    VkMemoryPropertyFlags required = 0;  // the chosen type must have all of these
    uint32_t allowed_types = UINT32_MAX; // memory-type bits the caller allows
    bool dedicated = false;              // memory of its own
    Pool* pool = nullptr;                // placed in this pool's blocks; `dedicated` is then ignored
    VkDeviceSize min_alignment = 0;      // at least this alignment, beyond what Vulkan asks
};

// Buffers and linear images must not share a bufferImageGranularity page with optimal images.
enum class ResourceKind : uint8_t {
    linear,
    optimal,
};

// What a resource needs, as Vulkan reported it.
struct MemoryNeeds {
    VkMemoryRequirements requirements{};
    bool prefers_dedicated = false;
    bool requires_dedicated = false;
    ResourceKind kind = ResourceKind::linear;
    // The resource a dedicated allocation is made for (at most one), or none.
    VkBuffer dedicated_buffer = VK_NULL_HANDLE;
    VkImage dedicated_image = VK_NULL_HANDLE;
};

struct Allocation;

// Fixed for the allocation's life.
struct AllocationInfo {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0; // within `memory`
    VkDeviceSize size = 0;
    uint32_t memory_type = 0;
    bool dedicated = false;
};

struct PoolDesc {
    uint32_t memory_type = 0;
    uint32_t min_blocks = 0; // allocated when the pool is created and kept until it is destroyed
    uint32_t max_blocks = 0; // 0: no limit
    bool linear = false;     // allocations only at rising offsets; space returns when a block's tail frees
    VkDeviceSize block_size = 0; // 0: the allocator's block size
};

struct Statistics {
    uint32_t block_count = 0;
    uint32_t allocation_count = 0;
    VkDeviceSize block_bytes = 0;
    VkDeviceSize allocated_bytes = 0;
};

class Allocator {
public:
    // VK_ERROR_INITIALIZATION_FAILED when a handle or a needed entry point is missing.
    static VkResult create(const AllocatorDesc& desc, std::unique_ptr<Allocator>* out);
    // Frees every block, pool and dedicated allocation still held.
    ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& memory_properties() const;
    // The size of the shared blocks of a memory type (0 for a type that does not exist).
    VkDeviceSize block_size(uint32_t memory_type) const;

    // The best memory type for `request` among `type_bits` (and its allowed_types), or
    // VK_ERROR_FEATURE_NOT_PRESENT when none satisfies it.
    VkResult find_memory_type(uint32_t type_bits, const MemoryRequest& request, uint32_t* type) const;

    VkResult create_pool(const PoolDesc& desc, Pool** out);
    // Frees the pool's blocks; its allocations must already be freed.
    void destroy_pool(Pool* pool);
    Statistics pool_statistics(const Pool* pool) const;
    // Shared blocks of one memory type outside any pool, and dedicated allocations separately.
    Statistics type_statistics(uint32_t memory_type) const;
    Statistics dedicated_statistics() const;

    // Memory for a resource the caller created and will bind. A full pool gives
    // VK_ERROR_OUT_OF_DEVICE_MEMORY; no fitting type VK_ERROR_FEATURE_NOT_PRESENT.
    VkResult allocate(const MemoryNeeds& needs, const MemoryRequest& request, Allocation** out);
    // Null does nothing. A mapped allocation is unmapped first.
    void free(Allocation* allocation);

    // A buffer with its memory bound. A size of 0 gives VK_ERROR_INITIALIZATION_FAILED without
    // calling Vulkan. On failure nothing is left behind.
    VkResult create_buffer(const VkBufferCreateInfo& info, const MemoryRequest& request, VkBuffer* buffer,
                           Allocation** allocation);
    void destroy_buffer(VkBuffer buffer, Allocation* allocation);
    // An image with its memory bound. A zero extent, mip count or layer count gives
    // VK_ERROR_INITIALIZATION_FAILED without calling Vulkan.
    VkResult create_image(const VkImageCreateInfo& info, const MemoryRequest& request, VkImage* image,
                          Allocation** allocation);
    void destroy_image(VkImage image, Allocation* allocation);

    static AllocationInfo info(const Allocation* allocation);

    // Maps are counted: each map needs its unmap, and the pointer stays the same while any map of
    // the block is open. Memory that is not host-visible gives VK_ERROR_MEMORY_MAP_FAILED.
    VkResult map(Allocation* allocation, void** data);
    void unmap(Allocation* allocation);
    // Make host writes visible to the device / device writes visible to the host for a range of
    // the allocation (size VK_WHOLE_SIZE: to its end). Reaches Vulkan only for host-visible memory
    // that is not host-coherent, widened to nonCoherentAtomSize; the allocation must be mapped.
    VkResult flush(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size);
    VkResult invalidate(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size);

private:
    using BindMemory = std::function<VkResult(VkDeviceMemory memory, VkDeviceSize offset)>;
    // Memory for a resource just created, bound by `bind`; freed again when binding fails.
    VkResult allocate_and_bind(const MemoryNeeds& needs, const MemoryRequest& request, const BindMemory& bind,
                               Allocation** out);

    struct State;
    explicit Allocator(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace gpualloc
