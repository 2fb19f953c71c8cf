// The render interface used from several threads at once (buffers, maps, textures, views, samplers,
// pools, queues and submissions), on one device with validation on; the ThreadSanitizer build runs
// it too.
#include "gpu_fixture.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_texture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using rhi::RenderBufferDesc;
using rhi::RenderHeapType;
namespace Flag = rhi::RenderBufferFlag;

using VulkanThreads = rhi_test::GpuTest;

TEST_F(VulkanThreads, BuffersTexturesPoolsAndMapsFromFourThreadsAtOnce) {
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

TEST_F(VulkanThreads, SubmissionsFromFourThreadsCountOncePerNativeQueue) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto sharedQueue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    rhi::VulkanQueue& native = *static_cast<rhi::VulkanCommandQueue&>(*sharedQueue).queue;

    constexpr int threadCount = 4;
    constexpr int rounds = 30;
    std::mutex sequencesMutex;
    std::vector<uint64_t> sequences; // guarded by sequencesMutex
    std::atomic<int> refused{0};
    auto work = [&](int thread) {
        const auto type = static_cast<rhi::RenderCommandListType>(1 + thread % 3);
        auto ownQueue = device->createCommandQueue(type);
        auto fence = device->createCommandFence();
        auto list = ownQueue->createCommandList();
        const VkCommandBuffer buffer = static_cast<rhi::VulkanCommandList&>(*list).vk;
        const rhi::RenderCommandList* lists[] = {list.get()};
        std::vector<uint64_t> mine;
        for (int round = 0; round < rounds; round++) {
            if (round % 10 == thread) {
                // Binding and unbinding while the other threads submit to the same native queue.
                auto passing = device->createCommandQueue(type);
                EXPECT_TRUE(passing->sharesNativeQueue(sharedQueue.get()));
            }
            VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            vkBeginCommandBuffer(buffer, &begin);
            vkEndCommandBuffer(buffer);
            rhi::RenderCommandQueue& target = round % 2 == 0 ? *ownQueue : *sharedQueue;
            const uint64_t sequence = target.executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get());
            if (sequence == 0) {
                refused++;
                continue;
            }
            mine.push_back(sequence);
            target.waitForCommandFence(fence.get());
        }
        std::lock_guard lock(sequencesMutex);
        sequences.insert(sequences.end(), mine.begin(), mine.end());
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back(work, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refused.load(), 0);
    // Every submission took its own number from one counter: 1 .. N, none twice.
    std::sort(sequences.begin(), sequences.end());
    std::vector<uint64_t> expected(threadCount * rounds);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(sequences, expected);
    std::lock_guard lock(*native.mutex);
    EXPECT_EQ(native.submissionSequence, uint64_t(threadCount * rounds));
    EXPECT_EQ(native.failedSubmissions, 0u);
    EXPECT_EQ(native.virtualQueueCount.load(), 1u) << "only the shared queue is still bound";
}

TEST_F(VulkanThreads, LayoutsAndDescriptorSetsFromFourThreadsAtOnce) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    rhi::RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::NEAREST;
    samplerDesc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::WRAP;
    auto sampler = device->createSampler(samplerDesc);
    rhi::RenderTextureDesc textureDesc;
    textureDesc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 16;
    textureDesc.depth = textureDesc.mipLevels = textureDesc.arraySize = 1;
    textureDesc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    auto texture = device->createTexture(textureDesc);
    auto buffer = device->createBuffer({4096, RenderHeapType::DEFAULT, Flag::CONSTANT | Flag::STORAGE, false});

    constexpr int threadCount = 4;
    constexpr int rounds = 20;
    std::atomic<int> tableMismatches{0};
    std::atomic<int> created{0};
    auto work = [&](int thread) {
        for (int round = 0; round < rounds; round++) {
            const uint32_t textureCount = 1 + uint32_t(round + thread) % 6;
            rhi::RenderDescriptorSetBase set;
            set.builder.begin();
            {
                std::vector<const rhi::RenderSampler*> fixed(1 + round % 3, sampler.get());
                set.builder.addImmutableSampler(0, fixed.data(), static_cast<uint32_t>(fixed.size()));
            }
            const uint32_t textures = set.builder.addTexture(1, textureCount);
            const uint32_t constants = set.builder.addConstantBuffer(2);
            const uint32_t structured = set.builder.addStructuredBuffer(3, 2);
            set.builder.end();
            set.createDescriptorSet(*device);
            for (uint32_t i = 0; i < textureCount; i++) {
                set.setTexture(textures + i, texture.get(), rhi::RenderTextureLayout::SHADER_READ);
            }
            set.setBuffer(constants, buffer.get(), 256);
            const rhi::RenderBufferStructuredView view{16, uint32_t(thread)};
            set.setBuffer(structured + 1, buffer.get(), 0, &view);

            const auto& layout = *static_cast<rhi::VulkanDescriptorSet&>(*set.descriptorSet).setLayout;
            const uint32_t total = set.builder.descriptorIndexCount;
            if (layout.descriptorIndexBases.size() != total || layout.descriptorBindingIndices[textures] != 1 ||
                layout.descriptorIndexBases[structured + 1] != structured) {
                tableMismatches++;
            }

            rhi::RenderPipelineLayoutBuilder builder;
            builder.begin();
            builder.addDescriptorSet(set.builder.descriptorSetDesc);
            rhi::RenderDescriptorSetBuilder second;
            second.begin();
            second.addReadWriteTexture(0, 1 + uint32_t(round) % 4);
            second.end();
            builder.addDescriptorSet(second.descriptorSetDesc);
            builder.addPushConstant({0, 0, 0, 16 * (1 + uint32_t(thread)), rhi::RenderShaderStageFlag::COMPUTE});
            builder.end();
            auto pipelineLayout = builder.create(*device);
            if (static_cast<rhi::VulkanPipelineLayout&>(*pipelineLayout).descriptorSetLayouts.size() != 2) {
                tableMismatches++;
            }
            created++;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back(work, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tableMismatches.load(), 0);
    EXPECT_EQ(created.load(), threadCount * rounds);
}

} // namespace
