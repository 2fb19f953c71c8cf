// The "RE64 Texture" upload thread: one pass per wake-up takes every queued upload as one batch,
// copies the TMEM bytes on the copy worker's queue, decodes on the direct worker's queue, orders the
// decode before the consumer queues, publishes into the texture map and retires the batch once the
// GPU is done with it. GPU order: recycle work -> (recycleSemaphore) -> copies -> (copySemaphore) ->
// decode -> (the dependency slot's semaphores) -> an empty submission on each consumer queue.

#include "re64/textures/texture_cache.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/common/thread.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include "texture_cache_timing.hpp"
#include "texture_replacement_pass.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <unordered_set>

namespace RE64 {

namespace {

namespace Stage = rhi::RenderBarrierStage;
using rhi::RenderTextureLayout;
using Location = rhi::RenderTextureCopyLocation;

constexpr rhi::RenderBarrierStages GraphicsAndCompute = Stage::GRAPHICS | Stage::COMPUTE;
constexpr rhi::RenderBarrierStages AllStages = Stage::GRAPHICS | Stage::COMPUTE | Stage::COPY;

// Debug-name counters of the whole process.
std::atomic<uint64_t> TMEMGlobalCounter{0};
std::atomic<uint64_t> TextureGlobalCounter{0};

// The push constants of one decode dispatch, in the shader's order.
struct TextureDecodeConstants {
    uint32_t width, height, fmt, siz, address, stride, tlut, palette;
};

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::unique_ptr<rhi::RenderTexture> createTexture(rhi::RenderDevice* device, rhi::RenderTextureDimension dimension,
                                                  uint32_t width, uint32_t height, rhi::RenderFormat format,
                                                  rhi::RenderTextureFlags flags) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = flags;
    return device->createTexture(desc);
}

// The profiler's stage durations: each runs from the end of the previous stage to its own end.
class StageClock {
public:
    explicit StageClock(uint64_t batchStart) : last(batchStart) {}
    void stage(PerformanceCategory category, const char* name, uint64_t arg0, uint64_t arg1, uint64_t correlation) {
        const uint64_t now = PerformanceProfiler::nowNanoseconds();
        PerformanceProfiler::recordDuration(category, name, last, now, arg0, arg1, correlation);
        last = now;
    }

private:
    uint64_t last;
};

} // namespace

// What one batch made and where it stands, so that a refused batch can undo exactly that.
class TextureCache::UploadBatch {
public:
    UploadBatch(TextureCache& cache, const std::vector<TextureUpload>& uploads, ReplacementPass& replacements,
                uint64_t number)
        : cache(cache), uploads(uploads), replacements(replacements), number(number) {}

    // Steps in order; throws what the rhi throws.
    void run();
    // After a throw: ends open lists, waits for what was submitted, destroys what the batch made and
    // closes its read epoch. Throws nothing.
    void abandon() noexcept;

    bool epochOpen = false;
    bool published = false; // its uploads left the queue as published textures

private:
    void prepareBuffers();
    void setUpTextures();
    void recordCopies();
    void recordDecode();
    void submitDependencies(WorkloadDependencySlot& slot);
    void publish();
    void retire();
    void printStages(uint64_t retireStart) const;
    void moveReplacementsToShaderRead() noexcept;

    TextureCache& cache;
    const std::vector<TextureUpload>& uploads;
    ReplacementPass& replacements;
    const uint64_t number;
    uint64_t epoch = 0;
    const bool interval = PerformanceProfiler::intervalInstrumentationEnabled();
    uint64_t steady[9] = {}; // T0 to T8, read only with the interval instrumentation on
    std::vector<std::unique_ptr<Texture>> textures; // one per upload, owned until published
    std::vector<rhi::RenderTextureBarrier> recycleBarriers;
    std::vector<rhi::RenderTextureBarrier> copyBarriers;
    std::vector<rhi::RenderTextureBarrier> decodeBarriers;
    bool copyListOpen = false;
    bool directListOpen = false;
    bool recycleSubmitted = false;
    bool directSubmitted = false; // its list carried the replacements' shader-read barriers
    uint64_t uploadBytes = 0;
    uint64_t decodeCount = 0;
    uint64_t decodedPixels = 0;

    void noteSteady(int index) {
        if (interval) {
            steady[index] = texture_timing::steadyNanoseconds();
        }
    }
};

void TextureCache::UploadBatch::run() {
    epoch = cache.acquireTextureRead();
    epochOpen = true;
    const uint64_t batchStart = PerformanceProfiler::nowNanoseconds();
    noteSteady(0);
    StageClock clock(batchStart);
    const uint64_t n = uploads.size();

    prepareBuffers();
    setUpTextures();
    if (!recycleBarriers.empty()) {
        RenderWorker* recycle = cache.recycleWorker.get();
        recycle->commandList->begin();
        recycle->commandList->barriers(Stage::COPY, nullptr, 0, recycleBarriers.data(),
                                       uint32_t(recycleBarriers.size()));
        recycle->commandList->end();
        const rhi::RenderCommandSemaphore* signal[] = {cache.recycleSemaphore.get()};
        recycle->execute(nullptr, nullptr, 0, signal, 1);
        recycleSubmitted = true;
    }
    recordCopies();
    ReplacementStages::collect(cache, uploads, replacements);
    noteSteady(1);
    const uint64_t resolvedCount = replacements.resolvedPaths.size();
    const uint64_t streamResultCount = replacements.streamResultCount;
    PerformanceProfiler::recordInstant(PerformanceCategory::Upload, "Texture.BatchUploadWork", number, n, uploadBytes);
    PerformanceProfiler::recordInstant(PerformanceCategory::Upload, "Texture.BatchDecodeWork", number, decodeCount,
                                       decodedPixels);
    PerformanceProfiler::recordInstant(PerformanceCategory::Io, "Texture.BatchReplacementWork", number, resolvedCount,
                                       streamResultCount);
    clock.stage(PerformanceCategory::Upload, "Texture.CopyRecord", number, resolvedCount, streamResultCount);
    ReplacementStages::resolve(cache, replacements);
    clock.stage(PerformanceCategory::Io, "Texture.ReplacementResolve", number, resolvedCount,
                replacements.additions.size());
    noteSteady(2);

    RenderWorker* copy = cache.copyWorker;
    copy->commandList->end();
    copyListOpen = false;
    const rhi::RenderCommandSemaphore* recycleWait[] = {cache.recycleSemaphore.get()};
    const rhi::RenderBarrierStages recycleWaitStages[] = {Stage::COPY};
    const rhi::RenderCommandSemaphore* copySignal[] = {cache.copySemaphore.get()};
    const uint64_t copySequence = recycleSubmitted ? copy->execute(recycleWait, recycleWaitStages, 1, copySignal, 1)
                                                   : copy->execute(nullptr, nullptr, 0, copySignal, 1);
    clock.stage(PerformanceCategory::Upload, "Texture.CopySubmit", number, n, 0);
    noteSteady(3);

    recordDecode();
    clock.stage(PerformanceCategory::Upload, "Texture.DirectRecord", number, n, 0);
    noteSteady(4);

    const uint32_t slotIndex = cache.workloadDependencyCursor;
    WorkloadDependencySlot& slot = cache.workloadDependencySlots[slotIndex];
    if (slot.pending) {
        if (slot.workloadWorker != nullptr) {
            slot.workloadWorker->wait();
        }
        if (slot.framebufferWorker != nullptr) {
            slot.framebufferWorker->wait();
        }
        slot.pending = false;
    }
    clock.stage(PerformanceCategory::Wait, "Texture.DependencyReuseWait", number, n, slotIndex);
    noteSteady(5);

    RenderWorker* direct = cache.directWorker;
    direct->commandList->end();
    directListOpen = false;
    const rhi::RenderCommandSemaphore* copyWait[] = {cache.copySemaphore.get()};
    const rhi::RenderBarrierStages copyWaitStages[] = {GraphicsAndCompute};
    std::vector<const rhi::RenderCommandSemaphore*> slotSignals;
    if (slot.workloadSemaphore != nullptr) {
        slotSignals.push_back(slot.workloadSemaphore.get());
    }
    if (slot.framebufferSemaphore != nullptr) {
        slotSignals.push_back(slot.framebufferSemaphore.get());
    }
    const uint64_t directSequence =
        direct->execute(copyWait, copyWaitStages, 1, slotSignals.data(), uint32_t(slotSignals.size()));
    directSubmitted = true;
    PerformanceProfiler::recordInstant(PerformanceCategory::Upload, "Texture.BatchNativeSequence", number,
                                       copySequence, directSequence);
    clock.stage(PerformanceCategory::Upload, "Texture.DirectSubmit", number, n, 0);
    noteSteady(6);

    submitDependencies(slot);
    cache.workloadDependencyCursor = (slotIndex + 1) % DependencySlotCount;
    clock.stage(PerformanceCategory::Upload, "Texture.DependencySubmit", number, n, 0);
    noteSteady(7);

    publish();
    noteSteady(8);
    clock.stage(PerformanceCategory::Upload, "Texture.Publish", number, n, replacements.additions.size());

    const uint64_t retireStart = interval ? texture_timing::steadyNanoseconds() : 0;
    retire();
    clock.stage(PerformanceCategory::Wait, "Texture.Retire", number, n, 0);
    PerformanceProfiler::recordDuration(PerformanceCategory::Upload, "Texture.Batch", batchStart,
                                        PerformanceProfiler::nowNanoseconds(), number, resolvedCount,
                                        streamResultCount);
    if (interval) {
        printStages(retireStart);
    }
}

void TextureCache::UploadBatch::prepareBuffers() {
    const size_t n = uploads.size();
    {
        std::lock_guard lock(cache.uploadBufferPoolMutex);
        while (cache.tmemUploadBuffers.size() < n) {
            rhi::RenderBufferDesc desc;
            desc.size = TMEMBytes;
            desc.heapType = rhi::RenderHeapType::UPLOAD;
            desc.flags = rhi::RenderBufferFlag::NONE;
            desc.committed = false;
            cache.tmemUploadBuffers.push_back(cache.uploadBufferPool->createBuffer(desc));
        }
    }
    while (cache.decodeDescriptorSets.size() < n) {
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        TextureDecodeDescriptorSet set;
        set.tmemIndex = builder.addTexture(1);
        set.outputIndex = builder.addReadWriteTexture(2);
        builder.end();
        set.set = cache.directWorker->device->createDescriptorSet(builder.descriptorSetDesc);
        cache.decodeDescriptorSets.push_back(std::move(set));
    }
    cache.copyWorker->commandList->begin();
    copyListOpen = true;
}

void TextureCache::UploadBatch::setUpTextures() {
    textures.reserve(uploads.size());
    for (size_t l = 0; l < uploads.size(); l++) {
        const TextureUpload& upload = uploads[l];
        std::unique_ptr<Texture> texture = cache.takeNativeTextureStorage(upload);
        // Held by its new owner before anything else can throw, so a refused batch destroys it.
        textures.push_back(nullptr);
        if (texture != nullptr) {
            recycleBarriers.push_back({texture->tmem.get(), RenderTextureLayout::GENERAL});
        } else {
            texture = std::make_unique<Texture>();
        }
        textures.back() = std::move(texture);
        Texture& t = *textures.back();
        t.creationFrame = upload.creationFrame;
        t.format = rhi::RenderFormat::R8_UINT;
        t.width = uint32_t(upload.width);
        t.height = uint32_t(upload.height);
        if (t.tmem == nullptr) {
            // Every TMEM texture holds all 4096 bytes: the raster shaders read it without a size query.
            t.tmem = createTexture(cache.copyWorker->device, rhi::RenderTextureDimension::TEXTURE_1D, TMEMBytes, 1,
                                   rhi::RenderFormat::R8_UINT, rhi::RenderTextureFlag::NONE);
            t.tmem->setName("Texture Cache TMEM #" + std::to_string(TMEMGlobalCounter.fetch_add(1)));
        }
        t.bytesTMEM = upload.bytesTMEM;
        t.loadTile = upload.loadTile;
        t.tlut = upload.tlut;
        const uint64_t byteCount = upload.bytesTMEM.size();
        if (upload.decodeTMEM) {
            const uint64_t pixels = uint64_t(upload.width) * uint64_t(upload.height);
            t.decodeTMEM = true;
            t.memorySize = byteCount + pixels * 4;
            t.opaque = isOpaqueLoad(upload.bytesTMEM, upload.width, upload.height, upload.tlut, upload.loadTile);
            decodeCount++;
            decodedPixels = saturatingAdd(decodedPixels, pixels);
        } else {
            t.decodeTMEM = false;
            t.memorySize = byteCount;
            t.opaque = false;
        }
        uploadBytes = saturatingAdd(uploadBytes, byteCount);
        // Made here rather than while the copies are recorded: once the recycle work is submitted
        // nothing may throw, or its semaphore would stay signalled with no submission waiting on it.
        if (upload.decodeTMEM && t.texture == nullptr) {
            t.texture = createTexture(cache.directWorker->device, rhi::RenderTextureDimension::TEXTURE_2D, t.width,
                                      t.height, rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::STORAGE);
            t.texture->setName("Texture Cache RGBA32 #" + std::to_string(TextureGlobalCounter.fetch_add(1)));
        }
        // An empty upload copies zeros: the buffer may hold an earlier batch's bytes.
        rhi::RenderBuffer* buffer = cache.tmemUploadBuffers[l].get();
        void* mapped = buffer->map(0, nullptr);
        if (byteCount != 0) {
            std::memcpy(mapped, upload.bytesTMEM.data(), TMEMBytes);
        } else {
            std::memset(mapped, 0, TMEMBytes);
        }
        buffer->unmap(0, nullptr);
        copyBarriers.push_back({t.tmem.get(), RenderTextureLayout::COPY_DEST});
    }
}

void TextureCache::UploadBatch::recordCopies() {
    rhi::RenderCommandList* list = cache.copyWorker->commandList.get();
    if (!copyBarriers.empty()) {
        list->barriers(Stage::COPY, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
    }
    for (size_t l = 0; l < uploads.size(); l++) {
        Texture& t = *textures[l];
        list->copyTextureRegion(Location::Subresource(t.tmem.get()),
                                Location::PlacedFootprint(cache.tmemUploadBuffers[l].get(), rhi::RenderFormat::R8_UINT,
                                                          TMEMBytes, 1, 1, TMEMBytes));
        decodeBarriers.push_back({t.tmem.get(), RenderTextureLayout::SHADER_READ});
        if (!uploads[l].decodeTMEM) {
            continue;
        }
        t.format = rhi::RenderFormat::R8G8B8A8_UNORM;
        TextureDecodeDescriptorSet& set = cache.decodeDescriptorSets[l];
        set.set->setTexture(set.tmemIndex, t.tmem.get(), RenderTextureLayout::SHADER_READ);
        set.set->setTexture(set.outputIndex, t.texture.get(), RenderTextureLayout::GENERAL);
        decodeBarriers.push_back({t.texture.get(), RenderTextureLayout::GENERAL});
    }
}

void TextureCache::UploadBatch::recordDecode() {
    rhi::RenderCommandList* list = cache.directWorker->commandList.get();
    list->begin();
    directListOpen = true;
    if (!decodeBarriers.empty()) {
        list->barriers(GraphicsAndCompute, nullptr, 0, decodeBarriers.data(), uint32_t(decodeBarriers.size()));
    }
    std::vector<rhi::RenderTextureBarrier> shaderReadBarriers;
    for (size_t l = 0; l < uploads.size(); l++) {
        const TextureUpload& upload = uploads[l];
        if (!upload.decodeTMEM) {
            continue;
        }
        if (shaderReadBarriers.empty()) {
            list->setPipeline(cache.shaderLibrary->textureDecode.pipeline.get());
            list->setComputePipelineLayout(cache.shaderLibrary->textureDecode.pipelineLayout.get());
        }
        const LoadTile& tile = upload.loadTile;
        const TextureDecodeConstants constants{uint32_t(upload.width), uint32_t(upload.height), tile.fmt, tile.siz,
                                               uint32_t(tile.tmem) * 8,  uint32_t(tile.line) * 8, upload.tlut,
                                               tile.palette};
        list->setComputePushConstants(0, &constants);
        list->setComputeDescriptorSet(cache.decodeDescriptorSets[l].set.get(), 0);
        list->dispatch((uint32_t(upload.width) + 7) / 8, (uint32_t(upload.height) + 7) / 8, 1);
        shaderReadBarriers.push_back({textures[l]->texture.get(), RenderTextureLayout::SHADER_READ});
    }
    // Replacements: streamed images, low-mip textures and images loaded on the spot, whose copies ran
    // on the copy queue (this list waits for this batch's copies, a stream thread waited for its own).
    for (Texture* replacement : replacements.shaderReadTextures) {
        shaderReadBarriers.push_back({replacement->texture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (!shaderReadBarriers.empty()) {
        list->barriers(GraphicsAndCompute, nullptr, 0, shaderReadBarriers.data(), uint32_t(shaderReadBarriers.size()));
    }
}

void TextureCache::UploadBatch::submitDependencies(WorkloadDependencySlot& slot) {
    const std::pair<RenderWorker*, rhi::RenderCommandSemaphore*> consumers[] = {
        {slot.workloadWorker.get(), slot.workloadSemaphore.get()},
        {slot.framebufferWorker.get(), slot.framebufferSemaphore.get()},
    };
    for (const auto& [worker, semaphore] : consumers) {
        if (worker == nullptr) {
            continue;
        }
        worker->commandList->begin();
        worker->commandList->end();
        const rhi::RenderCommandSemaphore* wait[] = {semaphore};
        const rhi::RenderBarrierStages stages[] = {AllStages};
        worker->execute(wait, stages, 1, nullptr, 0);
        slot.pending = true;
    }
}

void TextureCache::UploadBatch::publish() {
    std::vector<std::string> refusals;
    {
        std::lock_guard lock(cache.textureMapMutex);
        for (size_t l = 0; l < uploads.size(); l++) {
            Texture* texture = textures[l].release();
            if (cache.textureMap.hashMap.count(uploads[l].hash) != 0) {
                // Queued twice: the slot keeps its texture; the second one retires once the batch's
                // GPU work and every read open now are done.
                cache.textureMap.evictedTextures.push_back(texture);
                continue;
            }
            cache.textureMap.add(uploads[l].hash, texture->creationFrame, texture);
        }
        refusals = ReplacementStages::publishLocked(cache, replacements);
    }
    for (const std::string& line : refusals) {
        std::fputs(line.c_str(), stderr);
    }
    {
        std::lock_guard lock(cache.uploadQueueMutex);
        cache.uploadQueue.erase(cache.uploadQueue.begin(), cache.uploadQueue.begin() + ptrdiff_t(uploads.size()));
    }
    published = true;
    cache.uploadQueueFinished.notify_all();
}

void TextureCache::UploadBatch::retire() {
    cache.copyWorker->wait();
    cache.directWorker->wait();
    if (recycleSubmitted) {
        cache.recycleWorker->wait();
    }
    cache.replacementUploadBuffers.clear();
    epochOpen = false;
    cache.releaseTextureRead(epoch);
}

void TextureCache::UploadBatch::printStages(uint64_t retireStart) const {
    const uint64_t now = texture_timing::steadyNanoseconds();
    const uint64_t prepublish = steady[8] - steady[0];
    const uint64_t retired = now - retireStart;
    if (prepublish < 1'000'000 && retired < 1'000'000) {
        return;
    }
    using texture_timing::milliseconds;
    std::fprintf(stderr,
                 "RE64_PROFILE texture_batch_stage uploads=%zu prepublish_ms=%.3f copy_record_ms=%.3f "
                 "replacement_ms=%.3f copy_submit_ms=%.3f direct_record_ms=%.3f dependency_reuse_ms=%.3f "
                 "direct_submit_ms=%.3f dependency_submit_ms=%.3f publish_ms=%.3f retire_ms=%.3f\n",
                 uploads.size(), milliseconds(prepublish), milliseconds(steady[1] - steady[0]),
                 milliseconds(steady[2] - steady[1]), milliseconds(steady[3] - steady[2]),
                 milliseconds(steady[4] - steady[3]), milliseconds(steady[5] - steady[4]),
                 milliseconds(steady[6] - steady[5]), milliseconds(steady[7] - steady[6]),
                 milliseconds(steady[8] - steady[7]), milliseconds(now - steady[8]));
}

void TextureCache::UploadBatch::abandon() noexcept {
    try {
        if (copyListOpen) {
            cache.copyWorker->commandList->end();
        }
        if (directListOpen) {
            cache.directWorker->commandList->end();
        }
    } catch (const std::exception&) {
        // Ending a list that recorded nothing the rhi refused does not fail; a fresh begin resets it.
    }
    // Whatever reached a queue finishes before its textures go.
    cache.copyWorker->waitIfPending();
    cache.directWorker->waitIfPending();
    cache.recycleWorker->waitIfPending();
    moveReplacementsToShaderRead();
    cache.replacementUploadBuffers.clear();
    textures.clear();
    if (epochOpen) {
        epochOpen = false;
        cache.releaseTextureRead(epoch);
    }
}

// The pass's stream results and low-mip textures are in the replacement map already, and a later pass
// attaches them without a barrier of its own: they still move to the shader-read layout, on their own
// submission, when the batch's direct list never reached its queue.
void TextureCache::UploadBatch::moveReplacementsToShaderRead() noexcept {
    if (directSubmitted || replacements.shaderReadTextures.empty()) {
        return;
    }
    try {
        std::vector<rhi::RenderTextureBarrier> barriers;
        barriers.reserve(replacements.shaderReadTextures.size());
        for (Texture* replacement : replacements.shaderReadTextures) {
            barriers.push_back({replacement->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        RenderWorker* direct = cache.directWorker;
        direct->commandList->begin();
        direct->commandList->barriers(GraphicsAndCompute, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        direct->commandList->end();
        direct->execute();
        direct->wait();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Texture replacements of a dropped batch left unreadable: %s\n", error.what());
    }
}

void TextureCache::uploadThreadLoop() {
    Thread::setCurrentThreadName("RE64 Texture");
    PerformanceProfiler::setThreadName("RE64 Texture");
    uint64_t batchNumber = 0;
    while (uploadThreadRunning.load()) {
        std::vector<TextureUpload> batch;
        ReplacementPass replacements;
        std::vector<std::pair<uint64_t, bool>> directoryChanges;
        {
            std::unique_lock lock(uploadQueueMutex);
            // While a pack set is replaced (or the intake held), nothing is taken: the work queued
            // meanwhile waits for the new set.
            uploadQueueChanged.wait(lock, [&] {
                return !uploadThreadRunning.load() ||
                       (intakeHolds == 0 && (!uploadQueue.empty() || !resolvedPathQueue.empty() ||
                                            !streamResultQueue.empty() || !directoryEnableQueue.empty()));
            });
            // Copied: the uploads stay queued until they are published, so waiters can wait for them.
            batch = uploadQueue;
            replacements.resolvedPaths = std::move(resolvedPathQueue);
            resolvedPathQueue.clear();
            replacements.streamResults = std::move(streamResultQueue);
            streamResultQueue.clear();
            replacements.streamResultCount = replacements.streamResults.size();
            directoryChanges = std::move(directoryEnableQueue);
            directoryEnableQueue.clear();
            uploadThreadActive = !batch.empty() || !replacements.resolvedPaths.empty() ||
                                 !replacements.streamResults.empty() || !directoryChanges.empty();
        }
        if (!directoryChanges.empty()) {
            applyDirectoryChanges(directoryChanges, replacements.resolvedPaths);
        }
        if (!replacements.streamResults.empty()) {
            ReplacementStages::takeStreamResults(*this, replacements);
        }
        if (!batch.empty() || !replacements.empty()) {
            batchNumber++;
            UploadBatch work(*this, batch, replacements, batchNumber);
            try {
                work.run();
            } catch (const std::exception& error) {
                work.abandon();
                if (!work.published) {
                    dropBatch(batch, error.what());
                }
            }
        }
        {
            std::lock_guard lock(uploadQueueMutex);
            uploadThreadActive = false;
        }
        uploadQueueFinished.notify_all();
    }
}

void TextureCache::dropBatch(const std::vector<TextureUpload>& batch, const char* reason) {
    {
        std::lock_guard lock(textureMapMutex);
        for (const TextureUpload& upload : batch) {
            droppedUploadHashes.push_back(upload.hash);
        }
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(batch.size()));
    }
    uploadQueueFinished.notify_all();
    std::fprintf(stderr, "Texture upload batch of %zu dropped: %s\n", batch.size(), reason);
}

} // namespace RE64
