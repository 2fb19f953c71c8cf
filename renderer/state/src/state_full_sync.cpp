// The full sync: the end of a workload. It closes what the display lists filled since the last one,
// uploads it, prepares its tiles, hands it to the render thread and, when the task ends here,
// completes the task.

#include "re64/state/state.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/texture_cache_sync.hpp"
#include "re64/frame/texture_uploads.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

// The view-projection and world transforms go to the second draw-data uploader, each into a pair of
// the workload's draw buffers that no other upload writes.
constexpr uint32_t ViewProjTransformsSourcePair = DrawBufferPair::ViewProjTransformsSource;
constexpr uint32_t WorldTransformsSourcePair = DrawBufferPair::WorldTransformsSource;
static_assert(DrawBufferPairs[ViewProjTransformsSourcePair].writer == DrawDataWriter::Nobody);
static_assert(DrawBufferPairs[WorldTransformsSourcePair].writer == DrawDataWriter::Nobody);
constexpr uint64_t TransformBytes = 64;

std::vector<BufferUploader::Upload>& transformUploadScratch() {
    thread_local std::vector<BufferUploader::Upload> uploads(2);
    return uploads;
}

void setTransformUpload(BufferUploader::Upload& upload, const void* data, const DrawDataElementRange& range,
                        BufferPair& pair) {
    upload.data = data;
    upload.begin = range.first;
    upload.end = range.last;
    upload.stride = TransformBytes;
    upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    upload.formats.clear();
    upload.bufferPair = &pair;
    upload.uploadSlot = BufferPair::NoSlot;
}

// While the draw data's uploads are in flight their batches point into the workload's buffer
// pairs: a full sync that fails before it waits for them still lets them finish, so that no copy
// outlives the call (their own failures give way to the one already on its way).
class UploadsInFlight {
public:
    UploadsInFlight(BufferUploader& first, BufferUploader& second) : first(first), second(second) {}
    ~UploadsInFlight() {
        if (!settled) {
            settle(first);
            settle(second);
        }
    }
    UploadsInFlight(const UploadsInFlight&) = delete;
    UploadsInFlight& operator=(const UploadsInFlight&) = delete;
    // Waits for both, reporting their failures.
    void wait() {
        settled = true;
        first.wait();
        second.wait();
    }

private:
    static void settle(BufferUploader& uploader) noexcept {
        try {
            uploader.wait();
        } catch (...) {
        }
    }

    BufferUploader& first;
    BufferUploader& second;
    bool settled = false;
};

RenderWorker& requireWorker(RenderWorker* worker) {
    if (worker == nullptr || worker->commandList == nullptr) {
        throw std::logic_error("The full sync needs the framebuffer graphics worker");
    }
    return *worker;
}

BufferUploader& requireUploader(BufferUploader* uploader) {
    if (uploader == nullptr) {
        throw std::logic_error("The full sync needs both draw-data uploaders");
    }
    return *uploader;
}

// The draw data's uploads and the transforms' on the secondary uploader, with the output buffers
// sized for the workload.
void uploadWorkloadDrawData(Workload& workload, RenderWorker& worker, BufferUploader& drawDataUploader,
                            BufferUploader& transformUploader) {
    workload.uploadDrawData(&worker, &drawDataUploader);
    workload.updateOutputBuffers(&worker);
    std::vector<BufferUploader::Upload>& transforms = transformUploadScratch();
    setTransformUpload(transforms[0], workload.drawData.viewProjTransforms.data(),
                       workload.drawDataRanges[ViewProjTransformsRange],
                       workload.drawBuffers.pairs[ViewProjTransformsSourcePair]);
    setTransformUpload(transforms[1], workload.drawData.worldTransforms.data(),
                       workload.drawDataRanges[WorldTransformsRange],
                       workload.drawBuffers.pairs[WorldTransformsSourcePair]);
    transformUploader.submit(&worker, transforms);
}

// The RSP pass of a workload rendered to RAM, at the current frame's weight alone.
void processRSPForRAM(RSPProcessor* rspProcessor, RenderWorker& worker, Workload& workload) {
    if (rspProcessor == nullptr) {
        throw std::logic_error("Rendering to RAM needs the RSP processor");
    }
    RSPProcessor::ProcessParams params;
    params.worker = &worker;
    params.drawData = &workload.drawData;
    params.drawBuffers = &workload.drawBuffers;
    params.outputBuffers = &workload.outputBuffers;
    params.prevFrameWeight = 0.0f;
    params.curFrameWeight = 1.0f;
    params.slotIndex = 0;
    rspProcessor->process(params);
}

// The uploads' copies recorded and run: barriers before, copies, barriers after, both uploaders
// staged before the worker runs; then the texture cache's own uploads.
void runUploadCopies(RenderWorker& worker, BufferUploader& drawDataUploader, BufferUploader& transformUploader,
                     UploadsInFlight& uploads, TextureCacheSync* textureCacheSync) {
    worker.commandList->begin();
    drawDataUploader.commandListBeforeBarriers(&worker);
    transformUploader.commandListBeforeBarriers(&worker);
    drawDataUploader.commandListCopyResources(&worker);
    transformUploader.commandListCopyResources(&worker);
    drawDataUploader.commandListAfterBarriers(&worker);
    transformUploader.commandListAfterBarriers(&worker);
    worker.commandList->end();
    uploads.wait();
    worker.execute();
    worker.wait();
    if (textureCacheSync != nullptr) {
        textureCacheSync->waitForGPUUploads();
    }
}

} // namespace

void State::fullSync() {
    // 1. A UI scope left open would tint whatever the next task draws.
    if (taskFinal && rdp->uiAlphaScopeDepth != 0) {
        throw std::runtime_error("Display list ended inside UI replacement-alpha scope");
    }
    // 2.
    PerformanceScope scope(PerformanceCategory::Cpu, "State.FullSync", lastWorkloadId + 1, 0, 0);

    // 3.
    WorkloadQueue& queue = requireWorkloadQueue();
    Workload& workload = queue.writeWorkload();
    if (queue.sourceTraceEnabled()) {
        workload.diagnostics.fullSyncStart = queue.diagnosticSourceTimestampNanoseconds();
    }

    // 4-6. The last draw call and pair, and operations no pair took yet.
    if (drawCall.triangleCount > 0) {
        flush();
    }
    submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    if (!framebufferOperations.empty() || !framebufferChangeAddresses.empty()) {
        if (workload.fbPairCount == 0) {
            workload.addFramebufferPair(rdp->colorImage.address, rdp->colorImage.fmt, rdp->colorImage.siz,
                                        rdp->colorImage.width, rdp->depthImageAddress);
        }
        flushFramebufferOperations(workload.fbPairs[size_t(workload.currentFramebufferPairIndex())]);
    }

    // 7-8.
    workload.ditherNoiseStrength = ditherNoiseStrength;
    workload.texcoordWrapPoint[0] = texcoordWrapPoint[0];
    workload.texcoordWrapPoint[1] = texcoordWrapPoint[1];
    const bool toRAM = renderToRAM != RenderToRAMFromConfiguration
                           ? renderToRAM != 0
                           : external.emulatorConfig != nullptr && external.emulatorConfig->renderToRAM;

    // 9-12. Shader descriptions and parameters, then the draw data's uploads.
    fullSyncDrawCalls(workload);
    workload.drawData.gpuTiles.resize(workload.drawData.callTiles.size());
    RenderWorker& worker = requireWorker(external.framebufferGraphicsWorker);
    BufferUploader& drawDataUploader = requireUploader(external.drawDataUploader);
    BufferUploader& transformUploader = requireUploader(external.drawDataUploaderSecondary);
    workload.updateDrawDataRanges();
    UploadsInFlight uploads(drawDataUploader, transformUploader);
    uploadWorkloadDrawData(workload, worker, drawDataUploader, transformUploader);

    // 13. The RSP pass recorded with the pairs rendered on this thread belongs to rendering to RAM.
    if (toRAM) {
        processRSPForRAM(rspProcessor.get(), worker, workload);
    }

    // 14.
    uint32_t loadOperationCursor = uint32_t(workload.drawDataRanges[LoadOperationsRange].first);
    uint32_t tileCursor = uint32_t(workload.drawDataRanges[RDPTilesRange].first);
    workload.nextDrawDataRanges();
    if (external.rasterShaderCache != nullptr) {
        if (RasterShaderUber* uber = external.rasterShaderCache->getGPUShaderUber()) {
            uber->waitForPipelineCreation();
        }
    }

    // 15. Rendering to RAM prepares the tiles pair by pair as it renders. Otherwise tiles in pair
    // order, then the uploads' copies.
    reinterpretTileMap.clear();
    if (toRAM) {
        renderFramebufferPairsToRAM(workload, loadOperationCursor, tileCursor);
        uploads.wait();
    } else {
        for (uint32_t p = 0; p < workload.fbPairCount; ++p) {
            fullSyncFramebufferPairTiles(workload, workload.fbPairs[p], loadOperationCursor, tileCursor);
        }
        runUploadCopies(worker, drawDataUploader, transformUploader, uploads, textureCacheSync);
    }

    // 16.
    if (textureCacheSync != nullptr && textureCacheSync->evict(workloadCounter, evictedTextureHashes) &&
        textureManager != nullptr) {
        textureManager->removeHashes(evictedTextureHashes);
    }

    // 17. What the rendering to RAM left: its texture read, the hashes of the bytes it wrote, and
    // the next check of RDRAM.
    if (toRAM) {
        releaseRenderToRAMRead();
        framebufferManager.hashTracking(checkedRDRAM());
        framebufferRenderer->advanceFrame(false);
        rdramCheckRequested = true;
    }


    // 18. Refresh rate and the visible picture size.
    if (extendedRefreshRate != NoRefreshRate) {
        refreshRate = extendedRefreshRate;
    }
    workload.isFrame = taskIsFrame;
    workload.taskFramebufferAddress = taskFramebufferAddress;
    workload.logicalRefreshRate = refreshRate != NoRefreshRate ? refreshRate : viHistory.logicalRateFromFactors();
    if (viHistory.top().vi.visible()) {
        workload.fbSize = viHistory.top().vi.fbSize();
    }

    // 19.
    displayListTimer.end();
    displayListTimer.log();
    updateScreenTimer.log();
    updateScreenTimer.reset();
    lastWorkloadSlot = uint32_t(queue.writeCursor);
    // The overlay sees the workload complete, before the render thread owns it.
    if (external.userConfig != nullptr && external.userConfig->developerMode) {
        inspect();
    }

    // 20-22. The workload belongs to the render thread from here on.
    fullSyncExtraParams(workload);
    workload.cpuFramebufferFrame = cpuFramebufferCompletionEnabled && taskFinal && workload.isFrame;
    advanceWorkload(workload, false);
    queue.advanceToNextWorkload();
    displayListTimer.reset();
    displayListTimer.start();

    // 23-25.
    const EarlyPresent presented = earlyPresent(workload);
    if (presented != EarlyPresent::CpuFramebuffer && !taskFinal) {
        nextWorkloadNeeded = true;
        prepareNextWorkload(!taskIsFrame);
        return;
    }
    completeTask();
}

} // namespace RE64
