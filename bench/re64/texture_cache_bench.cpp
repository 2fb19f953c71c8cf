// Queue-to-publish of a 64-upload batch (half of it decoded) through the texture cache's upload
// thread, next to the same copies, barriers and decode dispatches recorded and submitted straight
// through the rhi on the same driver in the same run. Evictions between the batches let the cache
// run from recycled storage, as it does once warm.

#include "texture_cache_rig.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Uploads = 64;
constexpr uint32_t TMEMBytes = RE64::TextureCache::TMEMBytes;
constexpr uint32_t Width = 32, Height = 32;

RE64::LoadTile benchTile() {
    RE64::LoadTile tile;
    tile.siz = 2;
    tile.line = 8;
    return tile;
}

void CacheQueueToPublish(benchmark::State& state) {
    re64_bench::TextureCacheRig rig;
    RE64::TextureCache& cache = *rig.cache;
    const std::vector<uint8_t> bytes(TMEMBytes, 0x5A);
    const RE64::LoadTile tile = benchTile();
    uint64_t frame = 1;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (uint32_t i = 0; i < Uploads; i++) {
            cache.queueGPUUploadTMEM(frame * Uploads + i, frame, bytes.data(), int32_t(TMEMBytes), Width, Height, 0,
                                     tile, i % 2 == 0);
        }
        cache.waitForGPUUploads();
        state.PauseTiming();
        cache.waitForUploadThreadIdle();
        cache.evict(frame + 1'000'000, evicted);
        frame++;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Uploads);
}
BENCHMARK(CacheQueueToPublish)->UseRealTime();

void StraightThroughTheRhi(benchmark::State& state) {
    re64_bench::TextureCacheRig rig;
    rhi::RenderDevice& device = *rig.device;
    rig.cache.reset();
    auto copyQueue = device.createCommandQueue(rhi::RenderCommandListType::COPY);
    auto directQueue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto copyList = copyQueue->createCommandList();
    auto directList = directQueue->createCommandList();
    auto copyFence = device.createCommandFence();
    auto directFence = device.createCommandFence();
    auto copied = device.createCommandSemaphore();
    std::vector<std::unique_ptr<rhi::RenderBuffer>> buffers;
    std::vector<std::unique_ptr<rhi::RenderTexture>> tmem, rgba;
    std::vector<std::unique_ptr<rhi::RenderDescriptorSet>> sets;
    for (uint32_t i = 0; i < Uploads; i++) {
        buffers.push_back(device.createBuffer({TMEMBytes, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE}));
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
        desc.width = TMEMBytes;
        desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
        desc.format = rhi::RenderFormat::R8_UINT;
        tmem.push_back(device.createTexture(desc));
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = Width;
        desc.height = Height;
        desc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
        desc.flags = rhi::RenderTextureFlag::STORAGE;
        rgba.push_back(device.createTexture(desc));
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t in = builder.addTexture(1);
        const uint32_t out = builder.addReadWriteTexture(2);
        builder.end();
        sets.push_back(device.createDescriptorSet(builder.descriptorSetDesc));
        sets.back()->setTexture(in, tmem.back().get(), rhi::RenderTextureLayout::SHADER_READ);
        sets.back()->setTexture(out, rgba.back().get(), rhi::RenderTextureLayout::GENERAL);
    }
    const std::vector<uint8_t> bytes(TMEMBytes, 0x5A);
    const RE64::LoadTile tile = benchTile();
    const uint32_t constants[8] = {Width, Height, tile.fmt, tile.siz, 0, uint32_t(tile.line) * 8, 0, 0};
    namespace Stage = rhi::RenderBarrierStage;
    for (auto _ : state) {
        std::vector<rhi::RenderTextureBarrier> toCopy, toDecode, toRead;
        for (uint32_t i = 0; i < Uploads; i++) {
            std::memcpy(buffers[i]->map(0, nullptr), bytes.data(), TMEMBytes);
            buffers[i]->unmap(0, nullptr);
            toCopy.push_back({tmem[i].get(), rhi::RenderTextureLayout::COPY_DEST});
        }
        copyList->begin();
        copyList->barriers(Stage::COPY, nullptr, 0, toCopy.data(), uint32_t(toCopy.size()));
        for (uint32_t i = 0; i < Uploads; i++) {
            copyList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(tmem[i].get()),
                                        rhi::RenderTextureCopyLocation::PlacedFootprint(
                                            buffers[i].get(), rhi::RenderFormat::R8_UINT, TMEMBytes, 1, 1, TMEMBytes));
            toDecode.push_back({tmem[i].get(), rhi::RenderTextureLayout::SHADER_READ});
            if (i % 2 == 0) {
                toDecode.push_back({rgba[i].get(), rhi::RenderTextureLayout::GENERAL});
            }
        }
        copyList->end();
        const rhi::RenderCommandList* copyLists[] = {copyList.get()};
        const rhi::RenderCommandSemaphore* signal[] = {copied.get()};
        copyQueue->executeCommandLists(copyLists, 1, nullptr, nullptr, 0, signal, 1, copyFence.get());
        directList->begin();
        directList->barriers(Stage::GRAPHICS | Stage::COMPUTE, nullptr, 0, toDecode.data(), uint32_t(toDecode.size()));
        directList->setPipeline(rig.library.textureDecode.pipeline.get());
        directList->setComputePipelineLayout(rig.library.textureDecode.pipelineLayout.get());
        for (uint32_t i = 0; i < Uploads; i += 2) {
            directList->setComputePushConstants(0, constants);
            directList->setComputeDescriptorSet(sets[i].get(), 0);
            directList->dispatch(Width / 8, Height / 8, 1);
            toRead.push_back({rgba[i].get(), rhi::RenderTextureLayout::SHADER_READ});
        }
        directList->barriers(Stage::GRAPHICS | Stage::COMPUTE, nullptr, 0, toRead.data(), uint32_t(toRead.size()));
        directList->end();
        const rhi::RenderCommandList* directLists[] = {directList.get()};
        const rhi::RenderCommandSemaphore* wait[] = {copied.get()};
        const rhi::RenderBarrierStages stages[] = {Stage::GRAPHICS | Stage::COMPUTE};
        directQueue->executeCommandLists(directLists, 1, wait, stages, 1, nullptr, 0, directFence.get());
        copyQueue->waitForCommandFence(copyFence.get());
        directQueue->waitForCommandFence(directFence.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Uploads);
}
BENCHMARK(StraightThroughTheRhi)->UseRealTime();

} // namespace
