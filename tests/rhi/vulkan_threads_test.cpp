// The render interface used from several threads at once (buffers, maps, textures, views, samplers
// and pools), on one device with validation on; the ThreadSanitizer build runs it too.
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"
#include "test_support/vulkan_validation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace {

using rhi::RenderBufferDesc;
using rhi::RenderHeapType;
namespace Flag = rhi::RenderBufferFlag;

TEST(VulkanThreads, BuffersTexturesPoolsAndMapsFromFourThreadsAtOnce) {
    setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    const auto messenger = dwg::test::validation_messenger_info();
    auto renderInterface = rhi::CreateVulkanInterface(nullptr, &messenger);
    ASSERT_NE(renderInterface, nullptr);
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto sharedPool = device->createPool({RenderHeapType::UPLOAD, 1, 0, false});

    constexpr int threadCount = 4;
    constexpr int rounds = 40;
    std::atomic<int> mismatches{0};
    std::atomic<int> created{0};
    std::atomic<int> textures{0};
    auto work = [&](int thread) {
        auto ownPool = device->createPool({RenderHeapType::DEFAULT, 0, 2, thread % 2 == 1});
        std::deque<std::unique_ptr<rhi::RenderBuffer>> kept; // a few stay alive so frees interleave
        for (int round = 0; round < rounds; round++) {
            const uint64_t size = 64 + (uint64_t(round) * 97 + thread * 31) % 4000;
            const RenderHeapType heaps[] = {RenderHeapType::UPLOAD, RenderHeapType::READBACK, RenderHeapType::DEFAULT};
            const RenderHeapType heap = heaps[(round + thread) % 3];
            const RenderBufferDesc desc{size, heap, Flag::VERTEX | Flag::FORMATTED | Flag::CONSTANT, round % 7 == 0};
            rhi::RenderPool* pool = round % 3 == 0 ? sharedPool.get() : round % 3 == 1 ? ownPool.get() : nullptr;
            auto buffer = pool != nullptr ? pool->createBuffer(desc) : device->createBuffer(desc);
            created++;
            auto view = buffer->createBufferFormattedView(rhi::RenderFormat::R8_UINT);

            auto* bytes = static_cast<uint8_t*>(buffer->map(0, nullptr));
            const uint8_t seed = static_cast<uint8_t>(thread * 50 + round);
            for (uint64_t i = 0; i < size; i++) {
                bytes[i] = static_cast<uint8_t>(seed + i);
            }
            const rhi::RenderRange all{0, size};
            buffer->unmap(0, &all);
            const rhi::RenderRange tail{size / 2, size};
            bytes = static_cast<uint8_t*>(buffer->map(0, &tail));
            for (uint64_t i = 0; i < size; i++) {
                if (bytes[i] != static_cast<uint8_t>(seed + i)) {
                    mismatches++;
                    break;
                }
            }
            const rhi::RenderRange none{0, 0};
            buffer->unmap(0, &none);

            view.reset();
            kept.push_back(std::move(buffer));

            rhi::RenderTextureDesc textureDesc;
            textureDesc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
            textureDesc.width = 8 + round % 24;
            textureDesc.height = 8 + thread * 4;
            textureDesc.depth = 1;
            textureDesc.mipLevels = 1 + round % 3;
            textureDesc.arraySize = 1 + round % 2;
            textureDesc.format = round % 4 == 3 ? rhi::RenderFormat::D32_FLOAT : rhi::RenderFormat::R8G8B8A8_UNORM;
            textureDesc.flags = round % 4 == 3 ? rhi::RenderTextureFlag::DEPTH_TARGET : rhi::RenderTextureFlag::RENDER_TARGET;
            textureDesc.committed = round % 5 == 0;
            auto texture = round % 3 == 1 ? ownPool->createTexture(textureDesc) : device->createTexture(textureDesc);
            auto textureView = texture->createTextureView(
                {textureDesc.format, rhi::RenderTextureViewDimension::TEXTURE_2D, UINT32_MAX, 0, UINT32_MAX, 0, {}});
            rhi::RenderSamplerDesc samplerDesc;
            samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::LINEAR;
            samplerDesc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
            samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::CLAMP;
            samplerDesc.maxLOD = float(round % 4);
            auto sampler = device->createSampler(samplerDesc);
            textures++;
            if (kept.size() > 3) {
                kept.pop_front();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back(work, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(created.load(), threadCount * rounds);
    EXPECT_EQ(textures.load(), threadCount * rounds);

    auto& allocator = *static_cast<rhi::VulkanDevice&>(*device).allocator;
    const uint32_t types = allocator.memory_properties().memoryTypeCount;
    for (uint32_t type = 0; type < types; type++) {
        EXPECT_EQ(allocator.type_statistics(type).allocation_count, 0u) << type;
    }
    EXPECT_EQ(allocator.dedicated_statistics().allocation_count, 0u);
}

} // namespace
