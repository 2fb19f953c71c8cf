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
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/entry_point_swap.hpp"
#include "shared_barriers.hpp"
#include "test_shaders.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <bit>
#include <deque>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using rhi::RenderBufferDesc;
using rhi::RenderHeapType;
namespace Flag = rhi::RenderBufferFlag;

using VulkanThreads = rhi_test::GpuTest;

TEST_F(VulkanThreads, BarriersOnOneBufferAndTextureFromFourThreadsAtOnce) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    rhi_test::barriersOnSharedResourcesFromFourThreads(
        *device, [](rhi::RenderBuffer& b) { return static_cast<rhi::VulkanBuffer&>(b).barrierStages.load(); },
        [](rhi::RenderTexture& t) { return static_cast<rhi::VulkanTexture&>(t).layout.load(); });
}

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

TEST_F(VulkanThreads, PipelinesFromFourThreadsThenTheirCacheSeedsTheNextDevice) {
    dwg::test::TempFolder folder("rhi-pipelines");
    const std::filesystem::path cache = folder.path() / "pipelines.bin";
    constexpr int threadCount = 4;
    constexpr int rounds = 6;

    // Builds the same set of pipelines on `device` from four threads; counts what was made.
    auto buildAll = [&](rhi::RenderDevice& device) {
        auto vertex = rhi_test::createShader(device, position_vert);
        auto pixel = rhi_test::createShader(device, solid_frag);
        auto compute = rhi_test::createShader(device, constants_comp);
        auto graphicsLayout = device.createPipelineLayout({});
        const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
        const rhi::RenderDescriptorSetDesc set{&range, 1};
        rhi::RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.descriptorSetDescs = &set;
        layoutDesc.descriptorSetDescsCount = 1;
        auto computeLayout = device.createPipelineLayout(layoutDesc);
        const rhi::RenderInputSlot slot{0, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
        const rhi::RenderInputElement element{"POSITION", 0, 0, rhi::RenderFormat::R32G32_FLOAT, 0, 0};

        std::atomic<int> made{0};
        std::atomic<int> failures{0};
        auto work = [&](int thread) {
            try {
                for (int round = 0; round < rounds; round++) {
                    // Distinct constants and states per thread and round, so each pipeline is new.
                    const rhi::RenderSpecConstant constants[] = {
                        {5, std::bit_cast<uint32_t>(0.1f * float(round + 1))},
                        {1, std::bit_cast<uint32_t>(0.05f * float(thread + 1))}};
                    rhi::RenderGraphicsPipelineDesc desc;
                    desc.pipelineLayout = graphicsLayout.get();
                    desc.vertexShader = vertex.get();
                    desc.pixelShader = pixel.get();
                    desc.depthClipEnabled = round % 2 == 0;
                    desc.renderTargetCount = 1;
                    desc.renderTargetFormat[0] = rhi::RenderFormat::R8G8B8A8_UNORM;
                    desc.depthTargetFormat = thread % 2 == 0 ? rhi::RenderFormat::D32_FLOAT : rhi::RenderFormat::UNKNOWN;
                    desc.depthEnabled = thread % 2 == 0;
                    desc.inputSlots = &slot;
                    desc.inputSlotsCount = 1;
                    desc.inputElements = &element;
                    desc.inputElementsCount = 1;
                    desc.specConstants = constants;
                    desc.specConstantsCount = 2;
                    desc.dynamicDepthBiasEnabled = round % 3 == 0;
                    auto graphics = device.createGraphicsPipeline(desc);
                    const rhi::RenderSpecConstant computeConstants[] = {{3, uint32_t(thread)}, {7, uint32_t(round)}};
                    auto computePipeline =
                        device.createComputePipeline({computeLayout.get(), compute.get(), computeConstants, 2});
                    if (static_cast<rhi::VulkanGraphicsPipeline&>(*graphics).vk != VK_NULL_HANDLE &&
                        static_cast<rhi::VulkanComputePipeline&>(*computePipeline).vk != VK_NULL_HANDLE) {
                        made += 2;
                    }
                }
            } catch (const std::exception&) {
                failures++;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; t++) {
            threads.emplace_back(work, t);
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0);
        return made.load();
    };

    {
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(rhi_test::linesOf([&] { device->setPipelineCachePath(cache); }), std::vector<std::string>{});
        EXPECT_EQ(buildAll(*device), 2 * threadCount * rounds);
        EXPECT_EQ(rhi_test::linesOf([&] { device.reset(); }), std::vector<std::string>{});
    }
    ASSERT_TRUE(std::filesystem::exists(cache));
    const auto saved = std::filesystem::file_size(cache);
    EXPECT_GE(saved, 32u); // at least the header the next device checks

    // The second device's cache starts from the whole file, and nothing is said about it.
    size_t seeded = 0;
    rhi_test::EntryPointSwap<vkCreatePipelineCache> seed(
        [&](VkDevice d, const VkPipelineCacheCreateInfo* info, const VkAllocationCallbacks* a, VkPipelineCache* c) {
            seeded = std::max(seeded, info->initialDataSize);
            return decltype(seed)::original()(d, info, a, c);
        });
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(rhi_test::linesOf([&] { device->setPipelineCachePath(cache); }), std::vector<std::string>{});
    EXPECT_EQ(seeded, saved);
    EXPECT_EQ(buildAll(*device), 2 * threadCount * rounds);
}

} // namespace
