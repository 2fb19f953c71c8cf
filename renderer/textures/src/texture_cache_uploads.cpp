// The texture cache's construction and destruction, the upload queue the graphics thread fills and
// the waits on it, and the stream statistics.

#include "re64/textures/texture_cache.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include "texture_cache_timing.hpp"
#include "texture_stream_thread.hpp"

#include <cstdio>
#include <stdexcept>
#include <iterator>
#include <string>

namespace RE64 {

namespace {

// Room for the readers that are open at once in practice (render, interpolation, upload, state).
constexpr size_t ReservedReadEpochs = 14;

RenderWorker* requiredWorker(RenderWorker* worker, const char* role) {
    if (worker == nullptr) {
        throw std::invalid_argument(std::string("Texture cache needs the ") + role + " worker");
    }
    return worker;
}

const ShaderLibrary* requiredLibrary(const ShaderLibrary* library) {
    if (library == nullptr) {
        throw std::invalid_argument("Texture cache needs the shader library");
    }
    if (library->textureDecode.pipeline == nullptr || library->textureDecode.pipelineLayout == nullptr) {
        throw std::runtime_error("Texture cache needs the shader library's texture decode pipeline");
    }
    return library;
}

// Refuses a TMEM upload the upload thread could not make a texture of.
void checkTMEMUpload(bool empty, int64_t byteCount, int32_t width, int32_t height, bool decodeTMEM) {
    if (!empty && byteCount != int64_t(TextureCache::TMEMBytes)) {
        throw std::invalid_argument("TMEM uploads carry 4096 bytes or none");
    }
    if (width < 0 || height < 0 || (decodeTMEM && (width == 0 || height == 0))) {
        throw std::invalid_argument("TMEM upload of an invalid size");
    }
}

} // namespace

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, RenderWorker* workloadWorker,
                           RenderWorker* framebufferWorker, uint32_t streamThreadCount,
                           const ShaderLibrary* shaderLibrary, PriorityFunction setStreamPriority)
    : shaderLibrary(requiredLibrary(shaderLibrary)),
      directWorker(requiredWorker(directWorker, "texture direct")),
      copyWorker(requiredWorker(copyWorker, "texture copy")),
      streamThreadCount(streamThreadCount),
      setStreamPriority(setStreamPriority != nullptr ? setStreamPriority : &Thread::setCurrentThreadPriority) {
    requiredWorker(workloadWorker, "workload graphics");
    requiredWorker(framebufferWorker, "framebuffer graphics");
    activeReadEpochs.reserve(ReservedReadEpochs);
    createWorkers(workloadWorker, framebufferWorker);

    rhi::RenderPoolDesc poolDesc;
    poolDesc.heapType = rhi::RenderHeapType::UPLOAD;
    poolDesc.minBlockCount = 0;
    poolDesc.maxBlockCount = 0;
    poolDesc.useLinearAlgorithm = true;
    uploadBufferPool = directWorker->device->createPool(poolDesc);

    uploadThread = std::thread(&TextureCache::uploadThreadLoop, this);
    try {
        startStreamThreads();
    } catch (...) {
        stopStreamThreads();
        stopUploadThread();
        throw;
    }
}

void TextureCache::createWorkers(RenderWorker* workloadWorker, RenderWorker* framebufferWorker) {
    rhi::RenderDevice* device = directWorker->device;
    const bool workloadShared = directWorker->commandQueue->sharesNativeQueue(workloadWorker->commandQueue);
    const bool framebufferShared = directWorker->commandQueue->sharesNativeQueue(framebufferWorker->commandQueue);
    for (uint32_t k = 0; k < DependencySlotCount; k++) {
        WorkloadDependencySlot& slot = workloadDependencySlots[k];
        const std::string name = "Texture Consumer Dependency " + std::to_string(k);
        if (!workloadShared) {
            slot.workloadWorker =
                std::make_unique<RenderWorker>(device, name, rhi::RenderCommandListType::DIRECT, workloadWorker);
            slot.workloadSemaphore = device->createCommandSemaphore();
        }
        if (!framebufferShared) {
            slot.framebufferWorker =
                std::make_unique<RenderWorker>(device, name, rhi::RenderCommandListType::DIRECT, framebufferWorker);
            slot.framebufferSemaphore = device->createCommandSemaphore();
        }
    }
    loaderWorker = std::make_unique<RenderWorker>(copyWorker->device, "Texture Loader",
                                                  rhi::RenderCommandListType::COPY, copyWorker);
    copySemaphore = device->createCommandSemaphore();
    recycleWorker = std::make_unique<RenderWorker>(device, "Texture Recycle", rhi::RenderCommandListType::DIRECT,
                                                   directWorker);
    recycleSemaphore = device->createCommandSemaphore();
}

TextureCache::~TextureCache() {
    clearReplacementDirectories();
    stopStreamThreads();
    stopUploadThread();
    for (WorkloadDependencySlot& slot : workloadDependencySlots) {
        if (slot.pending) {
            if (slot.workloadWorker != nullptr) {
                slot.workloadWorker->wait();
            }
            if (slot.framebufferWorker != nullptr) {
                slot.framebufferWorker->wait();
            }
        }
    }
    // The pool's buffers before the pool; the recycled textures before the map goes with the rest.
    decodeDescriptorSets.clear();
    tmemUploadBuffers.clear();
    uploadBufferPool.reset();
    for (std::unique_ptr<Texture>& slot : recycledTextures) {
        slot.reset();
    }
    recycleSemaphore.reset();
    copySemaphore.reset();
    recycleWorker.reset();
    loaderWorker.reset();
    for (WorkloadDependencySlot& slot : workloadDependencySlots) {
        slot = WorkloadDependencySlot{};
    }
}

void TextureCache::stopUploadThread() {
    {
        // Under the mutex, so the thread cannot miss the change between its check and its wait.
        std::lock_guard lock(uploadQueueMutex);
        uploadThreadRunning.store(false);
    }
    uploadQueueChanged.notify_all();
    if (uploadThread.joinable()) {
        uploadThread.join();
    }
}

void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                                      int32_t width, int32_t height, uint32_t tlut, const LoadTile& loadTile,
                                      bool decodeTMEM) {
    const bool empty = bytes == nullptr || byteCount == 0;
    checkTMEMUpload(empty, byteCount, width, height, decodeTMEM);
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    if (!empty) {
        upload.bytesTMEM.assign(bytes, bytes + byteCount);
    }
    upload.decodeTMEM = decodeTMEM;
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::queueGPUUploads(std::vector<TextureUpload> uploads) {
    for (const TextureUpload& upload : uploads) {
        checkTMEMUpload(upload.bytesTMEM.empty(), int64_t(upload.bytesTMEM.size()), upload.width, upload.height,
                        upload.decodeTMEM);
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.insert(uploadQueue.end(), std::make_move_iterator(uploads.begin()),
                           std::make_move_iterator(uploads.end()));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::holdUploadIntake() {
    std::lock_guard lock(uploadQueueMutex);
    intakeHolds++;
}

void TextureCache::releaseUploadIntake() {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (intakeHolds == 0) {
            throw std::logic_error("The upload intake is not held");
        }
        intakeHolds--;
    }
    uploadQueueChanged.notify_all();
    uploadQueueFinished.notify_all();
}

void TextureCache::waitForUploadThreadIdle() {
    std::unique_lock lock(uploadQueueMutex);
    uploadQueueFinished.wait(lock, [&] {
        return uploadQueue.empty() && resolvedPathQueue.empty() && streamResultQueue.empty() &&
               directoryEnableQueue.empty() && !uploadThreadActive;
    });
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock lock(uploadQueueMutex);
    const uint64_t start = PerformanceProfiler::nowNanoseconds();
    const bool interval = PerformanceProfiler::intervalInstrumentationEnabled();
    const uint64_t steadyStart = interval ? texture_timing::steadyNanoseconds() : 0;
    const size_t uploadsBefore = uploadQueue.size();
    const size_t resolvedBefore = resolvedPathQueue.size();
    const size_t streamResultsBefore = streamResultQueue.size();
    const bool activeBefore = uploadThreadActive;
    uploadQueueFinished.wait(lock, [&] { return uploadQueue.empty(); });
    lock.unlock();
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Texture.GuestUploadWait", start,
                                        PerformanceProfiler::nowNanoseconds(), uploadsBefore, resolvedBefore,
                                        streamResultsBefore * 2 + (activeBefore ? 1 : 0));
    if (interval) {
        const uint64_t waited = texture_timing::steadyNanoseconds() - steadyStart;
        if (waited >= 1'000'000) {
            std::fprintf(stderr,
                         "RE64_PROFILE texture_upload_wait_ms=%.3f uploads_before=%zu resolved_before=%zu "
                         "stream_results_before=%zu upload_active_before=%u\n",
                         texture_timing::milliseconds(waited), uploadsBefore, resolvedBefore, streamResultsBefore,
                         activeBefore ? 1u : 0u);
        }
    }
}

void TextureCache::resetStreamPerformanceCounters() {
    std::lock_guard lock(streamLoadTimeMutex);
    streamLoadTimeTotal = 0;
    streamLoadCount = 0;
}

void TextureCache::addStreamLoadTime(uint64_t microseconds) {
    std::lock_guard lock(streamLoadTimeMutex);
    streamLoadTimeTotal += microseconds;
    streamLoadCount++;
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamLoadTimeMutex);
    return streamLoadTimeTotal == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

} // namespace RE64
