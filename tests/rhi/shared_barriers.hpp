#pragma once

// Lists on four threads cover one buffer and one texture with barriers at once, as the renderer's
// workers may. Each barrier exchanges the resource's tracked state whole, so afterwards the state
// is one some barrier wrote, and the ThreadSanitizer build sees no race.

#include "rhi/render_interface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace rhi_test {

// Returns nothing; checks through `readStages` / `readLayout`, which read the driver's tracking.
template <typename ReadStages, typename ReadLayout>
void barriersOnSharedResourcesFromFourThreads(rhi::RenderDevice& device, ReadStages readStages, ReadLayout readLayout) {
    auto shared = device.createBuffer({256, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
    rhi::RenderTextureDesc textureDesc;
    textureDesc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 8;
    textureDesc.depth = textureDesc.mipLevels = textureDesc.arraySize = 1;
    textureDesc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    textureDesc.flags = rhi::RenderTextureFlag::STORAGE;
    auto texture = device.createTexture(textureDesc);
    constexpr int threadCount = 4;
    constexpr int rounds = 64;
    const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::COMPUTE, rhi::RenderBarrierStage::COPY};
    // One layout: lists that disagree on a texture's layout are the callers' mistake (and the
    // validation layer's to report); the stage words may differ between barriers.
    const rhi::RenderTextureLayout shaderLayout = rhi::RenderTextureLayout::GENERAL;
    auto work = [&](int thread) {
        auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
        auto list = queue->createCommandList();
        list->begin();
        for (int round = 0; round < rounds; round++) {
            const int pick = (round + thread) % 2;
            const rhi::RenderBufferBarrier bufferBarrier{shared.get(), rhi::RenderBufferAccess::WRITE};
            const rhi::RenderTextureBarrier textureBarrier{texture.get(), shaderLayout};
            list->barriers(stages[pick], &bufferBarrier, 1, &textureBarrier, 1);
        }
        list->end();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back(work, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const rhi::RenderBarrierStages last = readStages(*shared);
    EXPECT_TRUE(last == stages[0] || last == stages[1]) << last;
    EXPECT_EQ(uint32_t(readLayout(*texture)), uint32_t(shaderLayout));
}

} // namespace rhi_test
