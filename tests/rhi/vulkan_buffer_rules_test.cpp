// How a buffer description becomes Vulkan usage and an allocator request, for every flag and heap,
// including the ray-tracing uses the machine's rasteriser cannot show.
#include "rhi/vulkan_buffer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using rhi::RenderHeapType;
namespace Flag = rhi::RenderBufferFlag;

constexpr VkBufferUsageFlags src = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
constexpr VkBufferUsageFlags dst = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;

TEST(VulkanBufferRules, UsageOfEveryFlagAndHeap) {
    struct Case {
        rhi::RenderBufferFlags flags;
        RenderHeapType heap;
        bool deviceAddress;
        VkBufferUsageFlags usage;
    };
    const Case cases[] = {
        {Flag::VERTEX, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {Flag::INDEX, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {Flag::STORAGE, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
        {Flag::CONSTANT, RenderHeapType::UNKNOWN, false, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
        {Flag::CONSTANT, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | address},
        {Flag::FORMATTED, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        {Flag::FORMATTED | Flag::STORAGE, RenderHeapType::UNKNOWN, true,
         VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
        {Flag::ACCELERATION_STRUCTURE, RenderHeapType::UNKNOWN, false, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR},
        {Flag::ACCELERATION_STRUCTURE, RenderHeapType::UNKNOWN, true,
         VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address},
        {Flag::ACCELERATION_STRUCTURE_INPUT, RenderHeapType::UNKNOWN, true,
         VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | address},
        {Flag::ACCELERATION_STRUCTURE_SCRATCH, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address},
        {Flag::SHADER_BINDING_TABLE, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | address},
        {Flag::VERTEX | 0x200 | 0x80000000u, RenderHeapType::UNKNOWN, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {0x200, RenderHeapType::DEFAULT, true, src | dst},
        {Flag::VERTEX, RenderHeapType::DEFAULT, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | src | dst},
        {Flag::VERTEX, RenderHeapType::UPLOAD, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | src},
        {Flag::VERTEX, RenderHeapType::READBACK, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | dst},
        {Flag::VERTEX, RenderHeapType::GPU_UPLOAD, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | src | dst},
        {Flag::VERTEX, static_cast<RenderHeapType>(9), true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " heap " + std::to_string(uint32_t(c.heap)) +
                     (c.deviceAddress ? " with" : " without") + " device addresses");
        EXPECT_EQ(rhi::toVkBufferUsage(c.flags, c.heap, c.deviceAddress), c.usage);
    }
}

TEST(VulkanBufferRules, AllocatorRequestOfEveryHeap) {
    using gpualloc::MemoryUse;
    constexpr VkMemoryPropertyFlags window = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    struct Case {
        RenderHeapType heap;
        MemoryUse buffer;
        VkMemoryPropertyFlags bufferRequired;
        MemoryUse pool;
    };
    const Case cases[] = {
        {RenderHeapType::UNKNOWN, MemoryUse::any, 0, MemoryUse::any},
        {RenderHeapType::DEFAULT, MemoryUse::device, 0, MemoryUse::device},
        {RenderHeapType::UPLOAD, MemoryUse::host_sequential_write, 0, MemoryUse::host_sequential_write},
        {RenderHeapType::READBACK, MemoryUse::host_random_read, 0, MemoryUse::host_random_read},
        {RenderHeapType::GPU_UPLOAD, MemoryUse::host_sequential_write, window, MemoryUse::any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.heap));
        for (const bool committed : {false, true}) {
            const auto request = rhi::bufferMemoryRequest(c.heap, committed);
            EXPECT_EQ(request.use, c.buffer);
            EXPECT_EQ(request.required, c.bufferRequired);
            EXPECT_EQ(request.dedicated, committed);
            EXPECT_EQ(request.pool, nullptr);
            EXPECT_EQ(request.allowed_types, UINT32_MAX);
        }
        const auto pool = rhi::poolMemoryRequest(c.heap);
        EXPECT_EQ(pool.use, c.pool);
        EXPECT_EQ(pool.required, 0u);
        EXPECT_FALSE(pool.dedicated);
    }
}

TEST(VulkanBufferRules, RayTracingUsesNeedTheCapabilityAndEveryBufferNeedsAUse) {
    rhi::RenderDeviceCapabilities without;
    rhi::RenderDeviceCapabilities with;
    with.raytracing = true;
    struct Case {
        rhi::RenderBufferFlags flags;
        RenderHeapType heap;
        const char* withoutError; // null: accepted
        const char* withError;
    };
    const char* noUse = "Vulkan buffer of flags 0x200 and heap 0 has no use";
    const Case cases[] = {
        {Flag::ACCELERATION_STRUCTURE, RenderHeapType::DEFAULT,
         "Vulkan buffer flags 0x20 need ray tracing, which the device does not support", nullptr},
        {Flag::ACCELERATION_STRUCTURE_INPUT, RenderHeapType::DEFAULT,
         "Vulkan buffer flags 0x40 need ray tracing, which the device does not support", nullptr},
        {Flag::SHADER_BINDING_TABLE | Flag::CONSTANT, RenderHeapType::UPLOAD,
         "Vulkan buffer flags 0x100 need ray tracing, which the device does not support", nullptr},
        {Flag::ACCELERATION_STRUCTURE_SCRATCH, RenderHeapType::DEFAULT, nullptr, nullptr},
        {0x1FF & ~rhi::RaytracingBufferFlags, RenderHeapType::DEFAULT, nullptr, nullptr},
        {0x200, RenderHeapType::UNKNOWN, noUse, noUse},
        {0x200, RenderHeapType::READBACK, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        for (const auto& [caps, error] : {std::pair{without, c.withoutError}, std::pair{with, c.withError}}) {
            if (error == nullptr) {
                EXPECT_NO_THROW(rhi::checkBufferFlags(c.flags, c.heap, caps));
                continue;
            }
            try {
                rhi::checkBufferFlags(c.flags, c.heap, caps);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), error);
            }
        }
    }
}

} // namespace
