// The allocator over a pretend device whose memory is host bytes and whose calls check Vulkan's
// rules; the real driver is exercised through the render interface's tests.
#include "fake_vulkan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using gpualloc::Allocation;
using gpualloc::Allocator;
using gpualloc::MemoryRequest;
using gpualloc::MemoryUse;
using gpualloc_test::FakeGpu;

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkMemoryPropertyFlags LAZY = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

std::unique_ptr<Allocator> make_allocator(const gpualloc::AllocatorDesc& desc) {
    std::unique_ptr<Allocator> allocator;
    EXPECT_EQ(Allocator::create(desc, &allocator), VK_SUCCESS);
    return allocator;
}

gpualloc::MemoryNeeds needs(VkDeviceSize size, VkDeviceSize alignment,
                            gpualloc::ResourceKind kind = gpualloc::ResourceKind::linear) {
    gpualloc::MemoryNeeds n;
    n.requirements.size = size;
    n.requirements.alignment = alignment;
    n.requirements.memoryTypeBits = UINT32_MAX;
    n.kind = kind;
    return n;
}

MemoryRequest request(MemoryUse use, VkMemoryPropertyFlags required = 0) {
    MemoryRequest r;
    r.use = use;
    r.required = required;
    return r;
}

// The machine's software rasteriser: one type with every host property.
void lavapipe_like(FakeGpu& gpu) {
    gpualloc_test::set_memory(gpu, {{DL | HV | HC | CACHED, 0}}, {2ull << 30});
}

// A card with its own memory, system memory in three flavours, a small host-visible window into
// device memory and a lazily allocated type.
void discrete_like(FakeGpu& gpu) {
    gpualloc_test::set_memory(gpu,
                              {{DL, 0}, {HV | HC, 1}, {HV | HC | CACHED, 1}, {HV | CACHED, 1}, {DL | HV | HC, 2}, {DL | LAZY, 0}},
                              {8ull << 30, 16ull << 30, 256ull << 20});
}

// No memory is both device-local and host-visible.
void without_window(FakeGpu& gpu) {
    gpualloc_test::set_memory(gpu, {{DL, 0}, {HV | HC, 1}}, {8ull << 30, 16ull << 30});
}

TEST(GpuAllocMemoryTypes, ChoiceFollowsTheUseOnEachKindOfDevice) {
    const MemoryRequest gpu_upload = request(MemoryUse::host_sequential_write, DL | HV);
    MemoryRequest read_without_coherent_cached = request(MemoryUse::host_random_read);
    read_without_coherent_cached.allowed_types = ~((1u << 1) | (1u << 2));
    MemoryRequest lazily = request(MemoryUse::device, LAZY);

    struct Case {
        const char* name;
        void (*device)(FakeGpu&);
        MemoryRequest request;
        VkResult result;
        uint32_t type;
    };
    const Case cases[] = {
        {"lavapipe any", lavapipe_like, request(MemoryUse::any), VK_SUCCESS, 0},
        {"lavapipe device", lavapipe_like, request(MemoryUse::device), VK_SUCCESS, 0},
        {"lavapipe upload", lavapipe_like, request(MemoryUse::host_sequential_write), VK_SUCCESS, 0},
        {"lavapipe readback", lavapipe_like, request(MemoryUse::host_random_read), VK_SUCCESS, 0},
        {"lavapipe gpu upload", lavapipe_like, gpu_upload, VK_SUCCESS, 0},
        {"discrete any", discrete_like, request(MemoryUse::any), VK_SUCCESS, 0},
        {"discrete device", discrete_like, request(MemoryUse::device), VK_SUCCESS, 0},
        {"discrete upload", discrete_like, request(MemoryUse::host_sequential_write), VK_SUCCESS, 1},
        {"discrete readback", discrete_like, request(MemoryUse::host_random_read), VK_SUCCESS, 2},
        {"discrete readback, non-coherent left", discrete_like, read_without_coherent_cached, VK_SUCCESS, 3},
        {"discrete gpu upload", discrete_like, gpu_upload, VK_SUCCESS, 4},
        {"discrete lazily allocated on request", discrete_like, lazily, VK_SUCCESS, 5},
        {"no window device", without_window, request(MemoryUse::device), VK_SUCCESS, 0},
        {"no window upload", without_window, request(MemoryUse::host_sequential_write), VK_SUCCESS, 1},
        {"no window gpu upload", without_window, gpu_upload, VK_ERROR_FEATURE_NOT_PRESENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGpu gpu;
        c.device(gpu);
        auto allocator = make_allocator(gpu.desc());
        uint32_t type = 99;
        ASSERT_EQ(allocator->find_memory_type(UINT32_MAX, c.request, &type), c.result);
        if (c.result == VK_SUCCESS) {
            EXPECT_EQ(type, c.type);
            // An allocation lands in the same type, and a failing choice allocates nothing.
            Allocation* allocation = nullptr;
            ASSERT_EQ(allocator->allocate(needs(4096, 256), c.request, &allocation), VK_SUCCESS);
            EXPECT_EQ(Allocator::info(allocation).memory_type, c.type);
            allocator->free(allocation);
        } else {
            Allocation* allocation = nullptr;
            EXPECT_EQ(allocator->allocate(needs(4096, 256), c.request, &allocation), c.result);
            EXPECT_EQ(allocation, nullptr);
            EXPECT_EQ(gpu.allocate_calls, 0u);
        }
    }
}

TEST(GpuAllocMemoryTypes, TheResourcesOwnTypeBitsLimitTheChoice) {
    FakeGpu gpu;
    discrete_like(gpu);
    auto allocator = make_allocator(gpu.desc());
    uint32_t type = 99;
    EXPECT_EQ(allocator->find_memory_type(1u << 4, request(MemoryUse::device), &type), VK_SUCCESS);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(allocator->find_memory_type(1u << 0, request(MemoryUse::host_sequential_write), &type),
              VK_ERROR_FEATURE_NOT_PRESENT);
    // Lazily allocated memory is never chosen unless asked for.
    EXPECT_EQ(allocator->find_memory_type(1u << 5, request(MemoryUse::device), &type), VK_ERROR_FEATURE_NOT_PRESENT);
}

TEST(GpuAllocMemoryTypes, OutOfMemoryInOneTypeFallsBackToTheNext) {
    FakeGpu gpu;
    discrete_like(gpu);
    gpu.failing_types = 1u << 1;
    auto allocator = make_allocator(gpu.desc());
    Allocation* allocation = nullptr;
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::host_sequential_write), &allocation), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(allocation).memory_type, 2u); // the next best host-visible, coherent type
    allocator->free(allocation);

    // The emptied block of type 2 is kept and serves the next request without the driver.
    gpu.failing_types = ~0u;
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::host_sequential_write), &allocation), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(allocation).memory_type, 2u);
    allocator->free(allocation);
    allocator = make_allocator(gpu.desc());
    EXPECT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::host_sequential_write), &allocation),
              VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(allocation, nullptr);
}

struct Live {
    Allocation* allocation;
    gpualloc::AllocationInfo info;
    gpualloc::ResourceKind kind;
    VkDeviceSize alignment;
};

// Every pair in the same memory is disjoint, and resources of different kinds never share a
// granularity page.
void expect_disjoint(const std::vector<Live>& live, VkDeviceSize granularity) {
    std::vector<const Live*> sorted;
    for (const Live& l : live) {
        sorted.push_back(&l);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Live* a, const Live* b) {
        return a->info.memory != b->info.memory ? a->info.memory < b->info.memory : a->info.offset < b->info.offset;
    });
    for (size_t i = 1; i < sorted.size(); i++) {
        const Live& a = *sorted[i - 1];
        const Live& b = *sorted[i];
        if (a.info.memory != b.info.memory) {
            continue;
        }
        ASSERT_LE(a.info.offset + a.info.size, b.info.offset) << "overlap";
        if (a.kind != b.kind) {
            ASSERT_LT((a.info.offset + a.info.size - 1) / granularity, b.info.offset / granularity) << "page shared";
        }
    }
}

TEST(GpuAllocSubAllocation, MixedSizesAndAlignmentsNeverOverlapAndFreedSpaceIsReused) {
    FakeGpu gpu;
    gpu.properties.limits.bufferImageGranularity = 1024;
    auto allocator = make_allocator(gpu.desc(1 << 20));

    std::mt19937 rng(77);
    std::vector<Live> live;
    uint32_t most_blocks = 0;
    VkDeviceSize live_bytes = 0;
    VkDeviceSize peak_bytes = 0;
    for (int step = 0; step < 3000; step++) {
        if (live.empty() || rng() % 100 < 52) {
            const VkDeviceSize size = 1 + rng() % (48 << 10);
            const VkDeviceSize alignment = VkDeviceSize(1) << (rng() % 13);
            const auto kind = rng() % 3 == 0 ? gpualloc::ResourceKind::optimal : gpualloc::ResourceKind::linear;
            Allocation* allocation = nullptr;
            ASSERT_EQ(allocator->allocate(needs(size, alignment, kind), request(MemoryUse::device), &allocation), VK_SUCCESS);
            const auto info = Allocator::info(allocation);
            ASSERT_EQ(info.offset % alignment, 0u);
            ASSERT_EQ(info.size, size);
            ASSERT_FALSE(info.dedicated);
            live.push_back({allocation, info, kind, alignment});
            live_bytes += size;
            peak_bytes = std::max(peak_bytes, live_bytes);
        } else {
            const size_t index = rng() % live.size();
            live_bytes -= live[index].info.size;
            allocator->free(live[index].allocation);
            live.erase(live.begin() + index);
        }
        if (step % 50 == 0) {
            expect_disjoint(live, 1024);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        most_blocks = std::max(most_blocks, allocator->type_statistics(0).block_count);
    }
    expect_disjoint(live, 1024);

    // The blocks stay close to what was ever live at once: freed space is found again, not abandoned.
    const auto stats = allocator->type_statistics(0);
    EXPECT_EQ(stats.allocation_count, live.size());
    EXPECT_EQ(stats.allocated_bytes, live_bytes);
    EXPECT_GE(peak_bytes, 2u << 20); // the workload needed several blocks
    EXPECT_LE(most_blocks, peak_bytes * 3 / 2 / (1 << 20) + 1);
    for (const Live& l : live) {
        allocator->free(l.allocation);
    }
    // One empty block is kept for the next allocation; the rest went back to the driver.
    EXPECT_EQ(allocator->type_statistics(0).block_count, 1u);
    EXPECT_EQ(allocator->type_statistics(0).allocation_count, 0u);
    EXPECT_EQ(gpu.allocations.size(), 1u);
}

TEST(GpuAllocSubAllocation, AFreedGapIsFilledBeforeTheTail) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    Allocation* a = nullptr;
    Allocation* b = nullptr;
    Allocation* c = nullptr;
    Allocation* d = nullptr;
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::device), &a), VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::device), &b), VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::device), &c), VK_SUCCESS);
    const VkDeviceSize gap = Allocator::info(b).offset;
    allocator->free(b);
    ASSERT_EQ(allocator->allocate(needs(1000, 16), request(MemoryUse::device), &d), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(d).offset, gap);
    EXPECT_EQ(Allocator::info(d).memory, Allocator::info(a).memory);
    for (Allocation* x : {a, c, d}) {
        allocator->free(x);
    }
    EXPECT_EQ(gpu.allocate_calls, 1u);
}

TEST(GpuAllocSubAllocation, BuffersAndOptimalImagesKeepToTheirOwnPages) {
    FakeGpu gpu;
    gpu.properties.limits.bufferImageGranularity = 4096;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    Allocation* buffer = nullptr;
    Allocation* image = nullptr;
    Allocation* second_buffer = nullptr;
    ASSERT_EQ(allocator->allocate(needs(100, 16), request(MemoryUse::device), &buffer), VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(100, 16, gpualloc::ResourceKind::optimal), request(MemoryUse::device), &image),
              VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(100, 16), request(MemoryUse::device), &second_buffer), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(buffer).offset, 0u);
    EXPECT_EQ(Allocator::info(image).offset, 4096u);     // the buffer's page is left to buffers
    EXPECT_EQ(Allocator::info(second_buffer).offset, 112u); // fits beside the first buffer
    for (Allocation* x : {buffer, image, second_buffer}) {
        allocator->free(x);
    }
}

TEST(GpuAllocPools, MinimumBlocksExistUpFrontAndAFullPoolRefuses) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    gpualloc::Pool* pool = nullptr;
    gpualloc::PoolDesc desc;
    desc.memory_type = 0;
    desc.min_blocks = 2;
    desc.max_blocks = 2;
    desc.block_size = 64 << 10;
    ASSERT_EQ(allocator->create_pool(desc, &pool), VK_SUCCESS);
    EXPECT_EQ(gpu.allocate_calls, 2u);
    EXPECT_EQ(allocator->pool_statistics(pool).block_count, 2u);
    EXPECT_EQ(allocator->pool_statistics(pool).block_bytes, 128u << 10);

    MemoryRequest in_pool;
    in_pool.pool = pool;
    std::vector<Allocation*> taken;
    for (int i = 0; i < 2; i++) {
        Allocation* allocation = nullptr;
        ASSERT_EQ(allocator->allocate(needs(64 << 10, 256), in_pool, &allocation), VK_SUCCESS);
        taken.push_back(allocation);
    }
    Allocation* refused = nullptr;
    EXPECT_EQ(allocator->allocate(needs(16, 16), in_pool, &refused), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(refused, nullptr);
    // Larger than a block: never fits, whatever is free.
    EXPECT_EQ(allocator->allocate(needs((64 << 10) + 1, 16), in_pool, &refused), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(gpu.allocate_calls, 2u);

    allocator->free(taken[0]);
    ASSERT_EQ(allocator->allocate(needs(16, 16), in_pool, &refused), VK_SUCCESS);
    allocator->free(refused);
    allocator->free(taken[1]);
    EXPECT_EQ(allocator->pool_statistics(pool).block_count, 2u); // the minimum stays
    allocator->destroy_pool(pool);
    EXPECT_TRUE(gpu.allocations.empty());
}

TEST(GpuAllocPools, APoolOnlyTakesResourcesItsTypeCanHold) {
    FakeGpu gpu;
    without_window(gpu);
    auto allocator = make_allocator(gpu.desc(1 << 20));
    gpualloc::Pool* pool = nullptr;
    gpualloc::PoolDesc desc;
    desc.memory_type = 1;
    ASSERT_EQ(allocator->create_pool(desc, &pool), VK_SUCCESS);
    EXPECT_EQ(gpu.allocate_calls, 0u); // no minimum: blocks come on demand
    auto device_only = needs(256, 16);
    device_only.requirements.memoryTypeBits = 1u << 0;
    MemoryRequest in_pool;
    in_pool.pool = pool;
    Allocation* allocation = nullptr;
    EXPECT_EQ(allocator->allocate(device_only, in_pool, &allocation), VK_ERROR_FEATURE_NOT_PRESENT);
    ASSERT_EQ(allocator->allocate(needs(256, 16), in_pool, &allocation), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(allocation).memory_type, 1u);
    EXPECT_EQ(allocator->type_statistics(1).block_count, 0u); // the pool's block is its own
    allocator->free(allocation);
    allocator->destroy_pool(pool);

    desc.memory_type = 2; // no such type
    EXPECT_EQ(allocator->create_pool(desc, &pool), VK_ERROR_INITIALIZATION_FAILED);
}

TEST(GpuAllocPools, ALinearPoolGivesRisingOffsetsUntilItsTailFrees) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    gpualloc::Pool* pool = nullptr;
    gpualloc::PoolDesc desc;
    desc.linear = true;
    desc.max_blocks = 1;
    desc.block_size = 16 << 10;
    ASSERT_EQ(allocator->create_pool(desc, &pool), VK_SUCCESS);
    MemoryRequest in_pool;
    in_pool.pool = pool;

    std::vector<Allocation*> taken(4, nullptr);
    for (auto*& allocation : taken) {
        ASSERT_EQ(allocator->allocate(needs(1000, 64), in_pool, &allocation), VK_SUCCESS);
    }
    for (size_t i = 1; i < taken.size(); i++) {
        EXPECT_GT(Allocator::info(taken[i]).offset, Allocator::info(taken[i - 1]).offset);
    }
    // A hole in the middle is not reused: the next one still goes after the last.
    allocator->free(taken[1]);
    Allocation* after = nullptr;
    ASSERT_EQ(allocator->allocate(needs(500, 64), in_pool, &after), VK_SUCCESS);
    EXPECT_GT(Allocator::info(after).offset, Allocator::info(taken[3]).offset);
    // Freeing the tail back to the hole rewinds to it.
    allocator->free(after);
    allocator->free(taken[3]);
    allocator->free(taken[2]);
    ASSERT_EQ(allocator->allocate(needs(500, 64), in_pool, &after), VK_SUCCESS);
    EXPECT_EQ(Allocator::info(after).offset, 1024u);
    allocator->free(after);
    allocator->free(taken[0]);
    allocator->destroy_pool(pool);
}

TEST(GpuAllocMapping, MapsNestAndShareOneMappingPerBlock) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    Allocation* a = nullptr;
    Allocation* b = nullptr;
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::host_sequential_write), &a), VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::host_sequential_write), &b), VK_SUCCESS);
    void* first = nullptr;
    void* second = nullptr;
    void* other = nullptr;
    ASSERT_EQ(allocator->map(a, &first), VK_SUCCESS);
    ASSERT_EQ(allocator->map(a, &second), VK_SUCCESS);
    ASSERT_EQ(allocator->map(b, &other), VK_SUCCESS);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<char*>(other) - static_cast<char*>(first),
              static_cast<std::ptrdiff_t>(Allocator::info(b).offset - Allocator::info(a).offset));
    EXPECT_EQ(gpu.map_calls, 1u);

    allocator->unmap(a);
    std::memset(first, 0x5A, 4096); // still mapped: one map of `a` is open
    const FakeGpu& view = gpu;
    const auto& bytes = view.allocations.at(Allocator::info(a).memory).bytes;
    EXPECT_EQ(bytes[Allocator::info(a).offset + 4095], std::byte{0x5A});
    allocator->unmap(a);
    EXPECT_EQ(gpu.unmap_calls, 0u); // `b` still holds the block's mapping
    allocator->unmap(b);
    EXPECT_EQ(gpu.unmap_calls, 1u);
    allocator->unmap(b); // one unmap too many does nothing
    EXPECT_EQ(gpu.unmap_calls, 1u);

    // Freeing a mapped allocation closes its maps.
    ASSERT_EQ(allocator->map(a, &first), VK_SUCCESS);
    allocator->free(a);
    EXPECT_EQ(gpu.unmap_calls, 2u);
    allocator->free(b);
}

TEST(GpuAllocMapping, DeviceOnlyMemoryCannotBeMapped) {
    FakeGpu gpu;
    without_window(gpu);
    auto allocator = make_allocator(gpu.desc(1 << 20));
    Allocation* a = nullptr;
    ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::device), &a), VK_SUCCESS);
    void* data = &gpu;
    EXPECT_EQ(allocator->map(a, &data), VK_ERROR_MEMORY_MAP_FAILED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(gpu.map_calls, 0u);
    allocator->free(a);
}

TEST(GpuAllocMapping, FlushAndInvalidateReachOnlyNonCoherentMemoryWidenedToTheAtom) {
    FakeGpu gpu;
    discrete_like(gpu);
    auto allocator = make_allocator(gpu.desc(1 << 20));
    MemoryRequest non_coherent = request(MemoryUse::host_random_read);
    non_coherent.allowed_types = 1u << 3;
    Allocation* first = nullptr;
    Allocation* a = nullptr;
    ASSERT_EQ(allocator->allocate(needs(100, 4), non_coherent, &first), VK_SUCCESS);
    ASSERT_EQ(allocator->allocate(needs(1000, 4), non_coherent, &a), VK_SUCCESS);
    const auto info = Allocator::info(a);
    // Each allocation keeps to atoms of its own, so a widened range never reaches a neighbour.
    EXPECT_EQ(info.offset % 64, 0u);
    EXPECT_GE(info.offset, Allocator::info(first).offset + 128);

    EXPECT_EQ(allocator->flush(a, 0, VK_WHOLE_SIZE), VK_ERROR_MEMORY_MAP_FAILED); // not mapped
    void* data = nullptr;
    ASSERT_EQ(allocator->map(a, &data), VK_SUCCESS);

    struct Case {
        VkDeviceSize offset, size;
        VkDeviceSize expected_offset, expected_size; // relative to the allocation; size 0: no call
    };
    const Case cases[] = {
        {10, 5, 0, 64},
        {64, 64, 64, 64},
        {63, 2, 0, 128},
        {0, VK_WHOLE_SIZE, 0, 1024},
        {900, 500, 896, 128}, // clipped to the allocation's end, then widened
        {300, 0, 0, 0},
        {1000, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        gpu.flushes.clear();
        gpu.invalidates.clear();
        ASSERT_EQ(allocator->flush(a, c.offset, c.size), VK_SUCCESS);
        ASSERT_EQ(allocator->invalidate(a, c.offset, c.size), VK_SUCCESS);
        if (c.expected_size == 0) {
            EXPECT_TRUE(gpu.flushes.empty());
            EXPECT_TRUE(gpu.invalidates.empty());
            continue;
        }
        for (const auto* ranges : {&gpu.flushes, &gpu.invalidates}) {
            ASSERT_EQ(ranges->size(), 1u);
            EXPECT_EQ((*ranges)[0].memory, info.memory);
            EXPECT_EQ((*ranges)[0].offset, info.offset + c.expected_offset);
            EXPECT_EQ((*ranges)[0].size, c.expected_size);
        }
    }
    allocator->unmap(a);

    // Coherent memory never reaches the driver.
    Allocation* coherent = nullptr;
    ASSERT_EQ(allocator->allocate(needs(1000, 4), request(MemoryUse::host_sequential_write), &coherent), VK_SUCCESS);
    ASSERT_EQ(allocator->map(coherent, &data), VK_SUCCESS);
    gpu.flushes.clear();
    gpu.invalidates.clear();
    EXPECT_EQ(allocator->flush(coherent, 0, VK_WHOLE_SIZE), VK_SUCCESS);
    EXPECT_EQ(allocator->invalidate(coherent, 0, VK_WHOLE_SIZE), VK_SUCCESS);
    EXPECT_TRUE(gpu.flushes.empty());
    EXPECT_TRUE(gpu.invalidates.empty());
    allocator->unmap(coherent);
    for (Allocation* x : {first, a, coherent}) {
        allocator->free(x);
    }
}

TEST(GpuAllocDedicated, OwnMemoryWhenAskedWhenTheDriverPrefersItAndForLargeImages) {
    FakeGpu gpu;
    gpu.buffer_prefers_dedicated_from = 200 << 10;
    auto allocator = make_allocator(gpu.desc(1 << 20)); // large images: 128 KiB and up

    VkBufferCreateInfo buffer_info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    buffer_info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;

    struct Case {
        const char* name;
        bool image;
        VkDeviceSize size; // bytes for a buffer, texels of a square side for an image
        VkImageTiling tiling;
        bool asked;
        bool dedicated;
    };
    const Case cases[] = {
        {"small buffer", false, 4096, VK_IMAGE_TILING_OPTIMAL, false, false},
        {"small buffer asked", false, 4096, VK_IMAGE_TILING_OPTIMAL, true, true},
        {"buffer the driver wants alone", false, 256 << 10, VK_IMAGE_TILING_OPTIMAL, false, true},
        {"small image", true, 64, VK_IMAGE_TILING_OPTIMAL, false, false},
        {"large image", true, 192, VK_IMAGE_TILING_OPTIMAL, false, true},
        {"large linear image", true, 192, VK_IMAGE_TILING_LINEAR, false, false},
        {"linear image over half a block", true, 400, VK_IMAGE_TILING_LINEAR, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRequest r = request(MemoryUse::device);
        r.dedicated = c.asked;
        Allocation* allocation = nullptr;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkImage image = VK_NULL_HANDLE;
        if (c.image) {
            image_info.extent = {uint32_t(c.size), uint32_t(c.size), 1};
            image_info.tiling = c.tiling;
            ASSERT_EQ(allocator->create_image(image_info, r, &image, &allocation), VK_SUCCESS);
        } else {
            buffer_info.size = c.size;
            ASSERT_EQ(allocator->create_buffer(buffer_info, r, &buffer, &allocation), VK_SUCCESS);
        }
        const auto info = Allocator::info(allocation);
        EXPECT_EQ(info.dedicated, c.dedicated);
        const auto& memory = gpu.allocations.at(info.memory);
        const auto& resource = gpu.resources.at(c.image ? reinterpret_cast<uint64_t>(image) : reinterpret_cast<uint64_t>(buffer));
        EXPECT_EQ(resource.bound, info.memory);
        EXPECT_EQ(resource.offset, info.offset);
        if (c.dedicated) {
            EXPECT_EQ(info.offset, 0u);
            EXPECT_EQ(memory.bytes.size(), resource.requirements.size);
            EXPECT_EQ(memory.dedicated_buffer, buffer);
            EXPECT_EQ(memory.dedicated_image, image);
            EXPECT_EQ(allocator->dedicated_statistics().allocation_count, 1u);
        } else {
            EXPECT_EQ(memory.bytes.size(), 1u << 20);
            EXPECT_EQ(allocator->dedicated_statistics().allocation_count, 0u);
        }
        if (c.image) {
            allocator->destroy_image(image, allocation);
        } else {
            allocator->destroy_buffer(buffer, allocation);
        }
        EXPECT_EQ(allocator->dedicated_statistics().block_count, 0u);
    }
}

TEST(GpuAllocResources, FailuresLeaveNothingBehind) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    info.size = 0;
    EXPECT_EQ(allocator->create_buffer(info, request(MemoryUse::device), &buffer, &allocation), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(gpu.create_calls, 0u);

    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.extent = {16, 16, 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    for (uint32_t* zeroed : {&image_info.extent.width, &image_info.extent.height, &image_info.extent.depth,
                             &image_info.mipLevels, &image_info.arrayLayers}) {
        const uint32_t kept = *zeroed;
        *zeroed = 0;
        VkImage image = VK_NULL_HANDLE;
        EXPECT_EQ(allocator->create_image(image_info, request(MemoryUse::device), &image, &allocation),
                  VK_ERROR_INITIALIZATION_FAILED);
        *zeroed = kept;
    }
    EXPECT_EQ(gpu.create_calls, 0u);

    // A failed bind gives its result back and frees the buffer and its memory.
    info.size = 4096;
    gpu.bind_result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    MemoryRequest own = request(MemoryUse::device);
    own.dedicated = true;
    EXPECT_EQ(allocator->create_buffer(info, own, &buffer, &allocation), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(buffer, VK_NULL_HANDLE);
    EXPECT_EQ(allocation, nullptr);
    EXPECT_TRUE(gpu.resources.empty());
    EXPECT_TRUE(gpu.allocations.empty());

    // No fitting memory type: the buffer is destroyed again.
    gpu.bind_result = VK_SUCCESS;
    EXPECT_EQ(allocator->create_buffer(info, request(MemoryUse::host_sequential_write, VK_MEMORY_PROPERTY_PROTECTED_BIT),
                                       &buffer, &allocation),
              VK_ERROR_FEATURE_NOT_PRESENT);
    EXPECT_TRUE(gpu.resources.empty());
}

TEST(GpuAllocResources, TheDeviceAddressFlagGoesOnEveryAllocationWhenAsked) {
    for (const bool address : {false, true}) {
        SCOPED_TRACE(address);
        FakeGpu gpu;
        auto desc = gpu.desc(1 << 20);
        desc.buffer_device_address = address;
        auto allocator = make_allocator(desc);
        Allocation* shared = nullptr;
        Allocation* own = nullptr;
        MemoryRequest dedicated = request(MemoryUse::device);
        dedicated.dedicated = true;
        ASSERT_EQ(allocator->allocate(needs(4096, 256), request(MemoryUse::device), &shared), VK_SUCCESS);
        ASSERT_EQ(allocator->allocate(needs(4096, 256), dedicated, &own), VK_SUCCESS);
        ASSERT_EQ(gpu.allocations.size(), 2u);
        for (const auto& [memory, fake] : gpu.allocations) {
            EXPECT_EQ(fake.device_address, address);
        }
        allocator->free(shared);
        allocator->free(own);
    }
}

TEST(GpuAllocResources, CreationNeedsHandlesAndTheMemoryEntryPoints) {
    FakeGpu gpu;
    std::unique_ptr<Allocator> allocator;
    auto desc = gpu.desc();
    desc.functions.vkFlushMappedMemoryRanges = nullptr;
    EXPECT_EQ(Allocator::create(desc, &allocator), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(allocator, nullptr);
    desc = gpu.desc();
    desc.device = VK_NULL_HANDLE;
    EXPECT_EQ(Allocator::create(desc, &allocator), VK_ERROR_INITIALIZATION_FAILED);

    // Without the resource entry points the allocator still serves raw memory.
    desc = gpu.desc();
    desc.functions.vkCreateBuffer = nullptr;
    ASSERT_EQ(Allocator::create(desc, &allocator), VK_SUCCESS);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 64;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    EXPECT_EQ(allocator->create_buffer(info, request(MemoryUse::device), &buffer, &allocation), VK_ERROR_INITIALIZATION_FAILED);
    ASSERT_EQ(allocator->allocate(needs(64, 16), request(MemoryUse::device), &allocation), VK_SUCCESS);
    allocator->free(allocation);
    // The default block size is 64 MiB, or an eighth of a smaller heap.
    EXPECT_EQ(allocator->block_size(0), 1u << 20); // the test description's
    desc.block_size = 0;
    ASSERT_EQ(Allocator::create(desc, &allocator), VK_SUCCESS);
    EXPECT_EQ(allocator->block_size(0), 64u << 20);
    gpualloc_test::set_memory(gpu, {{0xF, 0}}, {256ull << 20});
    ASSERT_EQ(Allocator::create(desc, &allocator), VK_SUCCESS);
    EXPECT_EQ(allocator->block_size(0), 32u << 20);
}

TEST(GpuAllocResources, DestroyingTheAllocatorFreesWhatItStillHolds) {
    FakeGpu gpu;
    auto allocator = make_allocator(gpu.desc(1 << 20));
    gpualloc::Pool* pool = nullptr;
    gpualloc::PoolDesc desc;
    desc.min_blocks = 1;
    ASSERT_EQ(allocator->create_pool(desc, &pool), VK_SUCCESS);
    Allocation* shared = nullptr;
    ASSERT_EQ(allocator->allocate(needs(64, 16), request(MemoryUse::device), &shared), VK_SUCCESS);
    allocator->free(shared);
    EXPECT_EQ(gpu.allocations.size(), 2u); // the pool's minimum and the kept shared block
    allocator.reset();
    EXPECT_TRUE(gpu.allocations.empty());
}

} // namespace
