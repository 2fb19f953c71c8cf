#include "gpualloc/gpualloc.hpp"

#include "block.hpp"
#include "memory_types.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gpualloc {

namespace {

constexpr VkDeviceSize default_block_size = 64ull << 20;

} // namespace

namespace detail {

// One device-memory object. `memory`, `type` and `dedicated` never change; the space and the map
// state are guarded by the allocator's mutex.
struct Block {
    Block(VkDeviceMemory memory, uint32_t type, VkDeviceSize size, bool linear, bool dedicated)
        : memory(memory), type(type), space(size, linear), dedicated(dedicated) {}

    VkDeviceMemory memory;
    uint32_t type;
    detail::BlockSpace space;
    bool dedicated;
    uint32_t map_count = 0;  // open maps of all its allocations together
    void* mapped = nullptr;  // the whole block, while map_count > 0
};

} // namespace detail

using detail::Block;

// The blocks of one pool, or the shared blocks of one memory type. `blocks` is guarded by the
// allocator's mutex; the rest is fixed at creation.
struct BlockList {
    uint32_t memory_type = 0;
    uint32_t min_blocks = 0;
    uint32_t max_blocks = 0; // 0: no limit
    bool linear = false;
    VkDeviceSize block_size = 0;
    std::vector<std::unique_ptr<Block>> blocks;
};

class Pool {
public:
    BlockList list;
};

// Fixed at creation except for the map count.
struct Allocation {
    Block* block = nullptr;
    BlockList* list = nullptr; // null for a dedicated allocation
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t map_count = 0; // guarded by the allocator's mutex
};

struct Allocator::State {
    AllocatorDesc desc;
    VulkanFunctions vk;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkDeviceSize granularity = 1;
    VkDeviceSize atom = 1;
    std::vector<VkDeviceSize> block_sizes; // per memory type

    mutable std::mutex mutex;
    std::vector<BlockList> shared;                                  // per memory type; guarded by mutex
    std::vector<std::unique_ptr<Pool>> pools;                       // guarded by mutex
    std::unordered_map<const Block*, std::unique_ptr<Block>> dedicated; // guarded by mutex

    bool host_visible(uint32_t type) const {
        return (memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    }

    bool non_coherent(uint32_t type) const {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[type].propertyFlags;
        return (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 && (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0;
    }

    // Allocations in non-coherent memory start and end on atom boundaries of their own, so that
    // a widened flush or invalidate never reaches a neighbour another thread is writing.
    VkDeviceSize alignment_for(uint32_t type, VkDeviceSize alignment) const {
        return non_coherent(type) ? std::max(alignment, atom) : alignment;
    }

    VkDeviceSize size_for(uint32_t type, VkDeviceSize size) const {
        return non_coherent(type) ? detail::align_up(size, atom) : size;
    }

    VkResult allocate_memory(uint32_t type, VkDeviceSize size, const MemoryNeeds* dedicated_for, VkDeviceMemory* out) const {
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = size;
        info.memoryTypeIndex = type;
        const void** tail = &info.pNext;
        VkMemoryAllocateFlagsInfo flags{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
        if (desc.buffer_device_address) {
            flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
            *tail = &flags;
            tail = &flags.pNext;
        }
        VkMemoryDedicatedAllocateInfo dedicated_info{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
        if (dedicated_for != nullptr &&
            (dedicated_for->dedicated_buffer != VK_NULL_HANDLE || dedicated_for->dedicated_image != VK_NULL_HANDLE)) {
            dedicated_info.buffer = dedicated_for->dedicated_buffer;
            dedicated_info.image = dedicated_for->dedicated_image;
            *tail = &dedicated_info;
        }
        *out = VK_NULL_HANDLE;
        return vk.vkAllocateMemory(desc.device, &info, nullptr, out);
    }

    // Called with the mutex held: block creation must count against the list's limit.
    // `size` is what the caller asked for; the block reserves it rounded to the memory's needs.
    VkResult allocate_from_list(BlockList& list, VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind,
                                Allocation** out) {
        const VkDeviceSize reserved = size_for(list.memory_type, size);
        alignment = alignment_for(list.memory_type, alignment);
        const auto place = [&](Block& block) -> bool {
            const auto offset = block.space.allocate(reserved, alignment, kind, granularity);
            if (!offset) {
                return false;
            }
            *out = new Allocation{&block, &list, *offset, size, 0};
            return true;
        };
        for (auto& block : list.blocks) {
            if (place(*block)) {
                return VK_SUCCESS;
            }
        }
        if ((list.max_blocks != 0 && list.blocks.size() >= list.max_blocks) || reserved > list.block_size) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkDeviceMemory memory = VK_NULL_HANDLE;
        const VkResult result = allocate_memory(list.memory_type, list.block_size, nullptr, &memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        list.blocks.push_back(std::make_unique<Block>(memory, list.memory_type, list.block_size, list.linear, false));
        return place(*list.blocks.back()) ? VK_SUCCESS : VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }

    VkResult allocate_dedicated(uint32_t type, VkDeviceSize size, const MemoryNeeds& needs, Allocation** out) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        const VkResult result = allocate_memory(type, size, &needs, &memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        auto block = std::make_unique<Block>(memory, type, size, false, true);
        block->space.allocate(size, 1, needs.kind, 1);
        auto* allocation = new Allocation{block.get(), nullptr, 0, size, 0};
        std::lock_guard lock(mutex);
        dedicated.emplace(block.get(), std::move(block));
        *out = allocation;
        return VK_SUCCESS;
    }

    // Called with the mutex held. Keeps one empty block per list for reuse, and the minimum.
    void release_if_spare(BlockList& list, Block* block) {
        if (!block->space.empty() || list.blocks.size() <= list.min_blocks) {
            return;
        }
        const bool other_empty = std::any_of(list.blocks.begin(), list.blocks.end(), [block](const auto& other) {
            return other.get() != block && other->space.empty();
        });
        if (!other_empty) {
            return;
        }
        const auto it = std::find_if(list.blocks.begin(), list.blocks.end(), [block](const auto& b) { return b.get() == block; });
        vk.vkFreeMemory(desc.device, block->memory, nullptr);
        list.blocks.erase(it);
    }

    void free_list(BlockList& list) {
        for (const auto& block : list.blocks) {
            vk.vkFreeMemory(desc.device, block->memory, nullptr);
        }
        list.blocks.clear();
    }

    // Called with the mutex held.
    VkResult host_range(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size, VkMappedMemoryRange* range) const {
        Block& block = *allocation->block;
        *range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        if (!non_coherent(block.type) || offset >= allocation->size) {
            return VK_SUCCESS; // nothing to do; range->size stays 0
        }
        const VkDeviceSize end = size == VK_WHOLE_SIZE || size > allocation->size - offset ? allocation->size : offset + size;
        if (end == offset) {
            return VK_SUCCESS;
        }
        if (block.map_count == 0) {
            return VK_ERROR_MEMORY_MAP_FAILED; // Vulkan only flushes what is mapped
        }
        const VkDeviceSize begin = detail::align_down(allocation->offset + offset, atom);
        const VkDeviceSize stop = std::min(detail::align_up(allocation->offset + end, atom), block.space.size());
        range->memory = block.memory;
        range->offset = begin;
        range->size = stop - begin;
        return VK_SUCCESS;
    }
};

Allocator::Allocator(std::unique_ptr<State> state) : state_(std::move(state)) {}

VkResult Allocator::create(const AllocatorDesc& desc, std::unique_ptr<Allocator>* out) {
    out->reset();
    const VulkanFunctions& f = desc.functions;
    if (desc.physical_device == VK_NULL_HANDLE || desc.device == VK_NULL_HANDLE || !f.vkGetPhysicalDeviceProperties ||
        !f.vkGetPhysicalDeviceMemoryProperties || !f.vkAllocateMemory || !f.vkFreeMemory || !f.vkMapMemory ||
        !f.vkUnmapMemory || !f.vkFlushMappedMemoryRanges || !f.vkInvalidateMappedMemoryRanges) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto state = std::make_unique<State>();
    state->desc = desc;
    state->vk = f;
    f.vkGetPhysicalDeviceProperties(desc.physical_device, &state->properties);
    f.vkGetPhysicalDeviceMemoryProperties(desc.physical_device, &state->memory);
    state->memory.memoryTypeCount = std::min<uint32_t>(state->memory.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    state->granularity = std::max<VkDeviceSize>(state->properties.limits.bufferImageGranularity, 1);
    state->atom = std::max<VkDeviceSize>(state->properties.limits.nonCoherentAtomSize, 1);

    state->shared.resize(state->memory.memoryTypeCount);
    state->block_sizes.resize(state->memory.memoryTypeCount);
    for (uint32_t type = 0; type < state->memory.memoryTypeCount; type++) {
        const VkDeviceSize heap = state->memory.memoryHeaps[state->memory.memoryTypes[type].heapIndex].size;
        VkDeviceSize size = desc.block_size != 0 ? desc.block_size : std::min(default_block_size, heap / 8);
        size = std::max<VkDeviceSize>(detail::align_up(size, state->atom), state->atom);
        state->block_sizes[type] = size;
        state->shared[type].memory_type = type;
        state->shared[type].block_size = size;
    }
    out->reset(new Allocator(std::move(state)));
    return VK_SUCCESS;
}

Allocator::~Allocator() {
    std::lock_guard lock(state_->mutex);
    for (auto& list : state_->shared) {
        state_->free_list(list);
    }
    for (auto& pool : state_->pools) {
        state_->free_list(pool->list);
    }
    for (auto& [key, block] : state_->dedicated) {
        state_->vk.vkFreeMemory(state_->desc.device, block->memory, nullptr);
    }
}

const VkPhysicalDeviceMemoryProperties& Allocator::memory_properties() const {
    return state_->memory;
}

VkDeviceSize Allocator::block_size(uint32_t memory_type) const {
    return memory_type < state_->block_sizes.size() ? state_->block_sizes[memory_type] : 0;
}

VkResult Allocator::find_memory_type(uint32_t type_bits, const MemoryRequest& request, uint32_t* type) const {
    const auto ranked = detail::rank_memory_types(state_->memory, type_bits, request);
    if (ranked.empty()) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    *type = ranked.front();
    return VK_SUCCESS;
}

VkResult Allocator::create_pool(const PoolDesc& desc, Pool** out) {
    *out = nullptr;
    if (desc.memory_type >= state_->memory.memoryTypeCount || (desc.max_blocks != 0 && desc.min_blocks > desc.max_blocks)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto pool = std::make_unique<Pool>();
    BlockList& list = pool->list;
    list.memory_type = desc.memory_type;
    list.min_blocks = desc.min_blocks;
    list.max_blocks = desc.max_blocks;
    list.linear = desc.linear;
    list.block_size = desc.block_size != 0 ? detail::align_up(desc.block_size, state_->atom) : state_->block_sizes[desc.memory_type];
    for (uint32_t i = 0; i < desc.min_blocks; i++) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        const VkResult result = state_->allocate_memory(list.memory_type, list.block_size, nullptr, &memory);
        if (result != VK_SUCCESS) {
            state_->free_list(list);
            return result;
        }
        list.blocks.push_back(std::make_unique<Block>(memory, list.memory_type, list.block_size, list.linear, false));
    }
    std::lock_guard lock(state_->mutex);
    *out = pool.get();
    state_->pools.push_back(std::move(pool));
    return VK_SUCCESS;
}

void Allocator::destroy_pool(Pool* pool) {
    if (pool == nullptr) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    const auto it = std::find_if(state_->pools.begin(), state_->pools.end(), [pool](const auto& p) { return p.get() == pool; });
    if (it == state_->pools.end()) {
        return;
    }
    state_->free_list(pool->list);
    state_->pools.erase(it);
}

namespace {

Statistics list_statistics(const BlockList& list) {
    Statistics s;
    for (const auto& block : list.blocks) {
        s.block_count++;
        s.block_bytes += block->space.size();
        s.allocation_count += block->space.used_count();
        s.allocated_bytes += block->space.used_bytes();
    }
    return s;
}

} // namespace

Statistics Allocator::pool_statistics(const Pool* pool) const {
    std::lock_guard lock(state_->mutex);
    return pool != nullptr ? list_statistics(pool->list) : Statistics{};
}

Statistics Allocator::type_statistics(uint32_t memory_type) const {
    std::lock_guard lock(state_->mutex);
    return memory_type < state_->shared.size() ? list_statistics(state_->shared[memory_type]) : Statistics{};
}

Statistics Allocator::dedicated_statistics() const {
    std::lock_guard lock(state_->mutex);
    Statistics s;
    for (const auto& [key, block] : state_->dedicated) {
        s.block_count++;
        s.allocation_count++;
        s.block_bytes += block->space.size();
        s.allocated_bytes += block->space.used_bytes();
    }
    return s;
}

VkResult Allocator::allocate(const MemoryNeeds& needs, const MemoryRequest& request, Allocation** out) {
    *out = nullptr;
    State& s = *state_;
    const VkDeviceSize size = needs.requirements.size;
    if (size == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    const VkDeviceSize alignment = std::max<VkDeviceSize>({needs.requirements.alignment, request.min_alignment, 1});
    const uint32_t type_bits = needs.requirements.memoryTypeBits & request.allowed_types;

    if (request.pool != nullptr) {
        const uint32_t type = request.pool->list.memory_type;
        if ((type_bits & (1u << type)) == 0 || needs.requires_dedicated) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        std::lock_guard lock(s.mutex);
        return s.allocate_from_list(request.pool->list, size, alignment, needs.kind, out);
    }

    const auto types = detail::rank_memory_types(s.memory, type_bits, request);
    if (types.empty()) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    for (const uint32_t type : types) {
        if (size > s.memory.memoryHeaps[s.memory.memoryTypes[type].heapIndex].size) {
            continue;
        }
        const VkDeviceSize block = s.block_sizes[type];
        const VkDeviceSize large_image = s.desc.dedicated_image_size != 0 ? s.desc.dedicated_image_size : block / 8;
        const bool dedicated = request.dedicated || needs.prefers_dedicated || needs.requires_dedicated ||
                               size > block / 2 || (needs.kind == ResourceKind::optimal && size >= large_image);
        if (dedicated) {
            result = s.allocate_dedicated(type, size, needs, out);
        } else {
            std::lock_guard lock(s.mutex);
            result = s.allocate_from_list(s.shared[type], size, alignment, needs.kind, out);
        }
        // Out of memory in one type is worth trying the next; any other failure is final.
        if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY && result != VK_ERROR_OUT_OF_HOST_MEMORY) {
            return result;
        }
    }
    return result;
}

void Allocator::free(Allocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    State& s = *state_;
    std::unique_ptr<Block> dedicated;
    {
        std::lock_guard lock(s.mutex);
        Block* block = allocation->block;
        if (allocation->map_count != 0) {
            block->map_count -= allocation->map_count;
            if (block->map_count == 0) {
                s.vk.vkUnmapMemory(s.desc.device, block->memory);
                block->mapped = nullptr;
            }
        }
        if (allocation->list == nullptr) {
            const auto it = s.dedicated.find(block);
            if (it != s.dedicated.end()) {
                dedicated = std::move(it->second);
                s.dedicated.erase(it);
            }
        } else {
            block->space.free(allocation->offset);
            s.release_if_spare(*allocation->list, block);
        }
    }
    if (dedicated) {
        s.vk.vkFreeMemory(s.desc.device, dedicated->memory, nullptr);
    }
    delete allocation;
}

namespace {

MemoryNeeds needs_from(const VkMemoryRequirements2& requirements, const VkMemoryDedicatedRequirements& dedicated,
                       ResourceKind kind) {
    MemoryNeeds needs;
    needs.requirements = requirements.memoryRequirements;
    needs.prefers_dedicated = dedicated.prefersDedicatedAllocation != VK_FALSE;
    needs.requires_dedicated = dedicated.requiresDedicatedAllocation != VK_FALSE;
    needs.kind = kind;
    return needs;
}

} // namespace

VkResult Allocator::allocate_and_bind(const MemoryNeeds& needs, const MemoryRequest& request, const BindMemory& bind,
                                      Allocation** out) {
    Allocation* memory = nullptr;
    VkResult result = allocate(needs, request, &memory);
    if (result == VK_SUCCESS) {
        std::lock_guard lock(state_->mutex); // the memory object may be mapped by another thread right now
        result = bind(memory->block->memory, memory->offset);
    }
    if (result != VK_SUCCESS) {
        free(memory);
        return result;
    }
    *out = memory;
    return VK_SUCCESS;
}

VkResult Allocator::create_buffer(const VkBufferCreateInfo& info, const MemoryRequest& request, VkBuffer* buffer,
                                  Allocation** allocation) {
    State& s = *state_;
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    if (info.size == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    if (!s.vk.vkCreateBuffer || !s.vk.vkDestroyBuffer || !s.vk.vkGetBufferMemoryRequirements2 || !s.vk.vkBindBufferMemory) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkBuffer created = VK_NULL_HANDLE;
    VkResult result = s.vk.vkCreateBuffer(s.desc.device, &info, nullptr, &created);
    if (result != VK_SUCCESS) {
        return result;
    }
    VkBufferMemoryRequirementsInfo2 query{VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2};
    query.buffer = created;
    VkMemoryDedicatedRequirements dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, &dedicated};
    s.vk.vkGetBufferMemoryRequirements2(s.desc.device, &query, &requirements);

    MemoryNeeds needs = needs_from(requirements, dedicated, ResourceKind::linear);
    needs.dedicated_buffer = created;
    result = allocate_and_bind(needs, request, [&](VkDeviceMemory memory, VkDeviceSize offset) {
        return s.vk.vkBindBufferMemory(s.desc.device, created, memory, offset);
    }, allocation);
    if (result != VK_SUCCESS) {
        s.vk.vkDestroyBuffer(s.desc.device, created, nullptr);
        return result;
    }
    *buffer = created;
    return VK_SUCCESS;
}

void Allocator::destroy_buffer(VkBuffer buffer, Allocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        state_->vk.vkDestroyBuffer(state_->desc.device, buffer, nullptr);
    }
    free(allocation);
}

VkResult Allocator::create_image(const VkImageCreateInfo& info, const MemoryRequest& request, VkImage* image,
                                 Allocation** allocation) {
    State& s = *state_;
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    if (info.extent.width == 0 || info.extent.height == 0 || info.extent.depth == 0 || info.mipLevels == 0 ||
        info.arrayLayers == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    if (!s.vk.vkCreateImage || !s.vk.vkDestroyImage || !s.vk.vkGetImageMemoryRequirements2 || !s.vk.vkBindImageMemory) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkImage created = VK_NULL_HANDLE;
    VkResult result = s.vk.vkCreateImage(s.desc.device, &info, nullptr, &created);
    if (result != VK_SUCCESS) {
        return result;
    }
    VkImageMemoryRequirementsInfo2 query{VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
    query.image = created;
    VkMemoryDedicatedRequirements dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, &dedicated};
    s.vk.vkGetImageMemoryRequirements2(s.desc.device, &query, &requirements);

    const ResourceKind kind = info.tiling == VK_IMAGE_TILING_OPTIMAL ? ResourceKind::optimal : ResourceKind::linear;
    MemoryNeeds needs = needs_from(requirements, dedicated, kind);
    needs.dedicated_image = created;
    result = allocate_and_bind(needs, request, [&](VkDeviceMemory memory, VkDeviceSize offset) {
        return s.vk.vkBindImageMemory(s.desc.device, created, memory, offset);
    }, allocation);
    if (result != VK_SUCCESS) {
        s.vk.vkDestroyImage(s.desc.device, created, nullptr);
        return result;
    }
    *image = created;
    return VK_SUCCESS;
}

void Allocator::destroy_image(VkImage image, Allocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        state_->vk.vkDestroyImage(state_->desc.device, image, nullptr);
    }
    free(allocation);
}

AllocationInfo Allocator::info(const Allocation* allocation) {
    if (allocation == nullptr) {
        return {};
    }
    return {allocation->block->memory, allocation->offset, allocation->size, allocation->block->type,
            allocation->block->dedicated};
}

VkResult Allocator::map(Allocation* allocation, void** data) {
    State& s = *state_;
    *data = nullptr;
    Block& block = *allocation->block;
    if (!s.host_visible(block.type)) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    // Vulkan maps a memory object once at a time, and its map and unmap must not race.
    std::lock_guard lock(s.mutex);
    if (block.map_count == 0) {
        const VkResult result = s.vk.vkMapMemory(s.desc.device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
        if (result != VK_SUCCESS) {
            block.mapped = nullptr;
            return result;
        }
    }
    block.map_count++;
    allocation->map_count++;
    *data = static_cast<char*>(block.mapped) + allocation->offset;
    return VK_SUCCESS;
}

void Allocator::unmap(Allocation* allocation) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (allocation->map_count == 0) {
        return;
    }
    allocation->map_count--;
    Block& block = *allocation->block;
    if (--block.map_count == 0) {
        s.vk.vkUnmapMemory(s.desc.device, block.memory);
        block.mapped = nullptr;
    }
}

VkResult Allocator::flush(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size) {
    std::lock_guard lock(state_->mutex);
    VkMappedMemoryRange range;
    const VkResult result = state_->host_range(allocation, offset, size, &range);
    if (result != VK_SUCCESS || range.size == 0) {
        return result;
    }
    return state_->vk.vkFlushMappedMemoryRanges(state_->desc.device, 1, &range);
}

VkResult Allocator::invalidate(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size) {
    std::lock_guard lock(state_->mutex);
    VkMappedMemoryRange range;
    const VkResult result = state_->host_range(allocation, offset, size, &range);
    if (result != VK_SUCCESS || range.size == 0) {
        return result;
    }
    return state_->vk.vkInvalidateMappedMemoryRanges(state_->desc.device, 1, &range);
}

} // namespace gpualloc
