// Buffers, formatted views and pools on the machine's software rasteriser with validation on. What
// the driver sees is recorded by swapping its entry points, and what it reports is changed the
// same way where lavapipe alone cannot show a rule (non-coherent memory, no host-visible memory).
#include "gpu_fixture.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "seams/device_seams.hpp"
#include "seams/entry_point_swap.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using rhi::RenderBufferDesc;
using rhi::RenderHeapType;
namespace Flag = rhi::RenderBufferFlag;

using VulkanBufferTest = rhi_test::GpuTest;
using rhi_test::thrownText;

rhi::VulkanDevice& vulkan(rhi::RenderDevice& device) {
    return static_cast<rhi::VulkanDevice&>(device);
}

rhi::VulkanBuffer& vulkan(rhi::RenderBuffer& buffer) {
    return static_cast<rhi::VulkanBuffer&>(buffer);
}

TEST_F(VulkanBufferTest, UsageFollowsTheFlagsAndTheHeapAndRefusalsNeverReachTheDriver) {
    struct Created {
        VkBufferUsageFlags usage;
        VkSharingMode sharing;
        VkDeviceSize size;
    };
    std::vector<Created> created;
    using CreateSwap = rhi_test::EntryPointSwap<vkCreateBuffer>;
    CreateSwap record([&created](VkDevice device, const VkBufferCreateInfo* info, const VkAllocationCallbacks* callbacks,
                                 VkBuffer* buffer) {
        created.push_back({info->usage, info->sharingMode, info->size});
        return CreateSwap::original()(device, info, callbacks, buffer);
    });
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->getCapabilities().bufferDeviceAddress) << "lavapipe offers buffer device addresses";
    ASSERT_FALSE(device->getCapabilities().raytracing);

    constexpr VkBufferUsageFlags src = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    constexpr VkBufferUsageFlags dst = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    constexpr VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    struct Case {
        const char* name;
        RenderBufferDesc desc;
        VkBufferUsageFlags usage;
    };
    const Case cases[] = {
        {"formatted alone", {256, RenderHeapType::DEFAULT, Flag::FORMATTED, false},
         VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | src | dst},
        {"formatted storage", {256, RenderHeapType::DEFAULT, Flag::FORMATTED | Flag::STORAGE, false},
         VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
             VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | src | dst},
        {"constant upload", {256, RenderHeapType::UPLOAD, Flag::CONSTANT, false}, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | address | src},
        {"vertex readback, unlisted bit", {256, RenderHeapType::READBACK, Flag::VERTEX | 0x200, false},
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | dst},
        {"index gpu upload", {256, RenderHeapType::GPU_UPLOAD, Flag::INDEX, false}, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | src | dst},
        {"scratch, no heap", {256, RenderHeapType::UNKNOWN, Flag::ACCELERATION_STRUCTURE_SCRATCH, false},
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address},
        {"committed vertex", {100, RenderHeapType::UNKNOWN, Flag::VERTEX, true}, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        created.clear();
        auto buffer = device->createBuffer(c.desc);
        ASSERT_NE(buffer, nullptr);
        auto& b = vulkan(*buffer);
        EXPECT_EQ(b.usage, c.usage);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].usage, c.usage);
        EXPECT_EQ(created[0].sharing, VK_SHARING_MODE_EXCLUSIVE); // lavapipe has one queue family
        EXPECT_EQ(created[0].size, c.desc.size);
        EXPECT_EQ(b.desc.size, c.desc.size);
        EXPECT_EQ(b.desc.flags, c.desc.flags);
        EXPECT_EQ(b.pool, nullptr);
        EXPECT_EQ(b.barrierStages, 0u);
        EXPECT_EQ(b.allocationInfo.dedicated, c.desc.committed);
        EXPECT_GE(b.allocationInfo.size, c.desc.size);
        EXPECT_EQ(b.getDeviceAddress() != 0, (c.usage & address) != 0);
        if (c.desc.flags & Flag::FORMATTED) {
            auto view = buffer->createBufferFormattedView(rhi::RenderFormat::R32_UINT);
            ASSERT_NE(view, nullptr);
            EXPECT_NE(static_cast<rhi::VulkanBufferFormattedView&>(*view).vk, VK_NULL_HANDLE);
        }
        buffer->setName("ignored");
    }

    struct Refusal {
        RenderBufferDesc desc;
        const char* text;
    };
    const Refusal refusals[] = {
        {{256, RenderHeapType::DEFAULT, Flag::ACCELERATION_STRUCTURE, false},
         "Vulkan buffer flags 0x20 need ray tracing, which the device does not support"},
        {{256, RenderHeapType::DEFAULT, Flag::ACCELERATION_STRUCTURE_INPUT | Flag::VERTEX, false},
         "Vulkan buffer flags 0x40 need ray tracing, which the device does not support"},
        {{256, RenderHeapType::UPLOAD, Flag::SHADER_BINDING_TABLE | Flag::ACCELERATION_STRUCTURE, false},
         "Vulkan buffer flags 0x120 need ray tracing, which the device does not support"},
        {{256, RenderHeapType::UNKNOWN, 0x200, false}, "Vulkan buffer of flags 0x200 and heap 0 has no use"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        created.clear();
        EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createBuffer(r.desc); }, {}), r.text);
        EXPECT_TRUE(created.empty());
    }

    // A zero size fails as the allocator reports it, before Vulkan is asked.
    created.clear();
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createBuffer({0, RenderHeapType::DEFAULT, Flag::VERTEX, false}); },
                                             {"Vulkan vmaCreateBuffer failed (VkResult -3)"}),
              "Vulkan vmaCreateBuffer failed (VkResult -3)");
    EXPECT_TRUE(created.empty());
}

// Records the memory calls the allocator makes and can make each of them fail.
struct MemoryCalls {
    std::vector<VkMappedMemoryRange> flushes;
    std::vector<VkMappedMemoryRange> invalidates;
    unsigned maps = 0;
    unsigned unmaps = 0;
    VkResult mapResult = VK_SUCCESS;
    VkResult flushResult = VK_SUCCESS;
    VkResult invalidateResult = VK_SUCCESS;

    void clear() { *this = MemoryCalls{}; }
};

TEST_F(VulkanBufferTest, MapRangesOnMemoryReportedNonCoherent) {
    MemoryCalls calls;
    using MapSwap = rhi_test::EntryPointSwap<vkMapMemory>;
    using UnmapSwap = rhi_test::EntryPointSwap<vkUnmapMemory>;
    using FlushSwap = rhi_test::EntryPointSwap<vkFlushMappedMemoryRanges>;
    using InvalidateSwap = rhi_test::EntryPointSwap<vkInvalidateMappedMemoryRanges>;
    MapSwap map([&calls](VkDevice d, VkDeviceMemory m, VkDeviceSize o, VkDeviceSize s, VkMemoryMapFlags f, void** data) {
        calls.maps++;
        return calls.mapResult != VK_SUCCESS ? calls.mapResult : MapSwap::original()(d, m, o, s, f, data);
    });
    UnmapSwap unmap([&calls](VkDevice d, VkDeviceMemory m) {
        calls.unmaps++;
        UnmapSwap::original()(d, m);
    });
    FlushSwap flush([&calls](VkDevice d, uint32_t n, const VkMappedMemoryRange* r) {
        calls.flushes.insert(calls.flushes.end(), r, r + n);
        return calls.flushResult != VK_SUCCESS ? calls.flushResult : FlushSwap::original()(d, n, r);
    });
    InvalidateSwap invalidate([&calls](VkDevice d, uint32_t n, const VkMappedMemoryRange* r) {
        calls.invalidates.insert(calls.invalidates.end(), r, r + n);
        return calls.invalidateResult != VK_SUCCESS ? calls.invalidateResult : InvalidateSwap::original()(d, n, r);
    });
    auto device = rhi_test::createDeviceWithMemory(*renderInterface, [](VkPhysicalDeviceMemoryProperties& memory) {
        for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
            memory.memoryTypes[i].propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        }
    });
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(vulkan(*device).physicalDeviceProperties.limits.nonCoherentAtomSize, 64u);

    constexpr uint64_t size = 1024;
    auto buffer = device->createBuffer({size, RenderHeapType::UPLOAD, Flag::VERTEX, false});
    auto& b = vulkan(*buffer);
    const VkDeviceMemory memory = b.allocationInfo.memory;
    const uint64_t at = b.allocationInfo.offset;
    ASSERT_EQ(at % 64, 0u);

    using Range = std::optional<rhi::RenderRange>;
    struct Expected {
        uint64_t offset, size; // relative to the buffer; size 0: no call
    };
    struct Case {
        const char* name;
        Range read;
        Expected invalidated;
        const char* readError;
        Range written;
        Expected flushed;
        const char* writeError;
    };
    const char* readText = "Vulkan buffer read range is outside the allocation";
    const char* writeText = "Vulkan buffer write range is outside the allocation";
    const Case cases[] = {
        {"whole buffer", std::nullopt, {0, size}, nullptr, std::nullopt, {0, size}, nullptr},
        {"read at the very end", rhi::RenderRange{size, size}, {0, 0}, nullptr, rhi::RenderRange{10, 20}, {0, 64}, nullptr},
        {"middle range", rhi::RenderRange{256, 512}, {256, 256}, nullptr, rhi::RenderRange{256, 512}, {256, 256}, nullptr},
        {"across an atom", rhi::RenderRange{63, 65}, {0, 128}, nullptr, rhi::RenderRange{100, 100}, {0, 0}, nullptr},
        {"read one past the end", rhi::RenderRange{0, size + 1}, {0, 0}, readText, std::nullopt, {0, 0}, nullptr},
        {"read backwards", rhi::RenderRange{600, 500}, {0, 0}, readText, std::nullopt, {0, 0}, nullptr},
        {"written one past the end", rhi::RenderRange{0, 0}, {0, 0}, nullptr, rhi::RenderRange{0, size + 1}, {0, 0}, writeText},
        {"written backwards", rhi::RenderRange{0, 0}, {0, 0}, nullptr, rhi::RenderRange{512, 256}, {0, 0}, writeText},
    };
    auto expectRanges = [&](const std::vector<VkMappedMemoryRange>& ranges, Expected e) {
        if (e.size == 0) {
            EXPECT_TRUE(ranges.empty());
            return;
        }
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].memory, memory);
        EXPECT_EQ(ranges[0].offset, at + e.offset);
        EXPECT_EQ(ranges[0].size, e.size);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const rhi::RenderRange* read = c.read ? &*c.read : nullptr;
        const rhi::RenderRange* written = c.written ? &*c.written : nullptr;
        if (c.readError != nullptr) {
            EXPECT_EQ(thrownText<std::out_of_range>([&] { buffer->map(0, read); }, {}), c.readError);
            EXPECT_EQ(calls.maps, 0u);
            EXPECT_TRUE(calls.invalidates.empty());
            continue;
        }
        auto* data = static_cast<uint8_t*>(buffer->map(0, read));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(calls.maps, 1u);
        expectRanges(calls.invalidates, c.invalidated);
        // The pointer is byte 0 whatever the range: a nested whole map gives the same address.
        EXPECT_EQ(buffer->map(0, nullptr), data);
        EXPECT_EQ(calls.maps, 1u);
        const rhi::RenderRange nothingWritten{0, 0};
        buffer->unmap(0, &nothingWritten);
        std::memset(data, 0xA5, size);
        calls.flushes.clear();
        if (c.writeError != nullptr) {
            EXPECT_EQ(thrownText<std::out_of_range>([&] { buffer->unmap(0, written); }, {}), c.writeError);
        } else {
            buffer->unmap(0, written);
        }
        EXPECT_EQ(calls.unmaps, 1u);
        expectRanges(calls.flushes, c.flushed);
    }

    // Failures of the driver, each reported and leaving the buffer unmapped.
    calls.clear();
    calls.mapResult = VK_ERROR_MEMORY_MAP_FAILED;
    EXPECT_EQ(thrownText<std::runtime_error>([&] { buffer->map(0, nullptr); }, {"Vulkan vmaMapMemory failed (VkResult -5)"}),
              "Vulkan vmaMapMemory failed (VkResult -5)");
    EXPECT_EQ(calls.unmaps, 0u);

    calls.clear();
    calls.invalidateResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_EQ(thrownText<std::runtime_error>([&] { buffer->map(0, nullptr); },
                                             {"Vulkan vmaInvalidateAllocation failed (VkResult -1)"}),
              "Vulkan vmaInvalidateAllocation failed (VkResult -1)");
    EXPECT_EQ(calls.maps, 1u);
    EXPECT_EQ(calls.unmaps, 1u);

    calls.clear();
    calls.flushResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    buffer->map(0, nullptr);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { buffer->unmap(0, nullptr); }, {}), "Failed to flush Vulkan host writes");
    EXPECT_EQ(calls.unmaps, 1u);
    EXPECT_EQ(calls.flushes.size(), 1u);

    // Written bytes reach the buffer: a readback of the same memory sees them.
    calls.clear();
    auto* bytes = static_cast<uint8_t*>(buffer->map(0, nullptr));
    for (uint64_t i = 0; i < size; i++) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    buffer->unmap(0, nullptr);
    bytes = static_cast<uint8_t*>(buffer->map(0, nullptr));
    EXPECT_EQ(bytes[1023], static_cast<uint8_t>(1023 * 7));
    const rhi::RenderRange nothingWritten{0, 0};
    buffer->unmap(0, &nothingWritten);
}

TEST_F(VulkanBufferTest, PoolsAndTheirFailures) {
    {
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        gpualloc::Allocator& allocator = *vulkan(*device).allocator;
        auto pool = device->createPool({RenderHeapType::DEFAULT, 2, 3, false});
        ASSERT_NE(pool, nullptr);
        auto& p = static_cast<rhi::VulkanPool&>(*pool);
        EXPECT_EQ(allocator.pool_statistics(p.vk).block_count, 2u);

        // A buffer from a pool records it but takes its memory as any other buffer does.
        auto buffer = pool->createBuffer({4096, RenderHeapType::UPLOAD, Flag::CONSTANT, false});
        EXPECT_EQ(vulkan(*buffer).pool, &p);
        EXPECT_EQ(allocator.pool_statistics(p.vk).allocation_count, 0u);
        EXPECT_EQ(allocator.type_statistics(vulkan(*buffer).allocationInfo.memory_type).allocation_count, 1u);

        auto linear = device->createPool({RenderHeapType::READBACK, 0, 1, true});
        EXPECT_EQ(allocator.pool_statistics(static_cast<rhi::VulkanPool&>(*linear).vk).block_count, 0u);

        EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createPool({RenderHeapType::DEFAULT, 2, 1, false}); },
                                                 {"Vulkan vmaCreatePool failed (VkResult -3)"}),
                  "Vulkan vmaCreatePool failed (VkResult -3)");
    }

    // Memory that the host cannot see: host heaps have nowhere to go.
    auto device = rhi_test::createDeviceWithMemory(*renderInterface, [](VkPhysicalDeviceMemoryProperties& memory) {
        for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
            memory.memoryTypes[i].propertyFlags &= ~(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                                     VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
        }
    });
    ASSERT_NE(device, nullptr);
    const std::string typeError = "Vulkan vmaFindMemoryTypeIndex failed (VkResult -8)";
    const std::string bufferError = "Vulkan vmaCreateBuffer failed (VkResult -8)";
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createPool({RenderHeapType::UPLOAD, 0, 0, false}); }, {typeError}),
              typeError);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createBuffer({64, RenderHeapType::GPU_UPLOAD, Flag::VERTEX, false}); },
                                             {bufferError}),
              bufferError);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createBuffer({64, RenderHeapType::READBACK, Flag::VERTEX, false}); },
                                             {bufferError}),
              bufferError);
    EXPECT_NE(device->createBuffer({64, RenderHeapType::DEFAULT, Flag::VERTEX, false}), nullptr);
    EXPECT_NE(device->createPool({RenderHeapType::GPU_UPLOAD, 0, 0, false}), nullptr); // asks for nothing in particular
}

TEST_F(VulkanBufferTest, PlaceholderAndDeviceAddressesFollowTheExtensions) {
    std::vector<std::string> events;
    using DestroyBufferSwap = rhi_test::EntryPointSwap<vkDestroyBuffer>;
    using FreeSwap = rhi_test::EntryPointSwap<vkFreeMemory>;
    DestroyBufferSwap destroyBuffer([&events](VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
        events.push_back("destroy buffer");
        DestroyBufferSwap::original()(d, b, a);
    });
    FreeSwap freeMemory([&events](VkDevice d, VkDeviceMemory m, const VkAllocationCallbacks* a) {
        events.push_back("free memory");
        FreeSwap::original()(d, m, a);
    });

    struct Case {
        std::vector<std::string> withheld;
        bool placeholder;
        bool address;
    };
    const Case cases[] = {
        {{}, false, true},
        {{"VK_EXT_robustness2"}, true, true},
        {{"VK_KHR_buffer_device_address"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withheld.empty() ? "nothing withheld" : c.withheld[0]);
        auto device = rhi_test::createDeviceWithout(*renderInterface, c.withheld);
        ASSERT_NE(device, nullptr);
        auto& d = vulkan(*device);
        for (const auto& name : c.withheld) {
            EXPECT_FALSE(d.isExtensionEnabled(name));
        }
        EXPECT_EQ(d.nullDescriptorSupported, !c.placeholder);
        ASSERT_EQ(d.placeholderBuffer != nullptr, c.placeholder);
        if (c.placeholder) {
            const auto& placeholder = vulkan(*d.placeholderBuffer);
            EXPECT_EQ(placeholder.desc.size, 16u);
            EXPECT_EQ(placeholder.desc.heapType, RenderHeapType::DEFAULT);
            EXPECT_EQ(placeholder.desc.flags, Flag::VERTEX);
            EXPECT_FALSE(placeholder.desc.committed);
            EXPECT_EQ(placeholder.usage, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                             VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        }
        EXPECT_EQ(d.getCapabilities().bufferDeviceAddress, c.address);
        {
            auto constant = device->createBuffer({256, RenderHeapType::UPLOAD, Flag::CONSTANT, false});
            EXPECT_EQ((vulkan(*constant).usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) != 0, c.address);
            EXPECT_EQ(constant->getDeviceAddress() != 0, c.address);
        }

        // Release ends the placeholder, then the cache, then the allocator's memory, then the device.
        events.clear();
        using CacheSwap = rhi_test::EntryPointSwap<vkDestroyPipelineCache>;
        using DeviceSwap = rhi_test::EntryPointSwap<vkDestroyDevice>;
        CacheSwap cache([&events](VkDevice d, VkPipelineCache p, const VkAllocationCallbacks* a) {
            events.push_back("destroy cache");
            CacheSwap::original()(d, p, a);
        });
        DeviceSwap end([&events](VkDevice d, const VkAllocationCallbacks* a) {
            events.push_back("destroy device");
            DeviceSwap::original()(d, a);
        });
        d.release();
        EXPECT_EQ(d.allocator, nullptr);
        EXPECT_EQ(d.placeholderBuffer, nullptr);
        std::vector<std::string> expected = {"destroy cache", "free memory", "destroy device"};
        if (c.placeholder) {
            expected.insert(expected.begin(), "destroy buffer");
        }
        EXPECT_EQ(events, expected);
    }
}

} // namespace
