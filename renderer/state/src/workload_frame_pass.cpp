// The pass over a frame's workloads: each becomes one command list on the call's worker and one
// submission. Only the last stays in flight; the others are waited for before the next is
// recorded, so the worker never holds two lists.
#include "workload_frame_call.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/look_at_processor.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/passes/tile_processor.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_interface.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace RE64 {

namespace {

constexpr uint32_t TimedPairLimit = 4;
constexpr uint32_t LastTimestamp = 14;
// Pipeline stages the first submission waits in.
constexpr rhi::RenderBarrierStages WaitStageMask = 7;

// Kept per render thread so a frame reuses the last one's capacity.
thread_local std::vector<BufferUploader*> bufferUploaders;
thread_local std::vector<std::pair<RenderTarget*, RenderTarget*>> colorDepthPairs;
thread_local std::unordered_set<RenderTarget*> resizedTargets;

// Releases the workload's texture-cache read unless it was released or handed over.
struct TextureReadRelease {
    TextureCacheAccess* cache;
    const uint64_t& read;
    bool held = true;
    ~TextureReadRelease() {
        if (held) {
            cache->releaseTextureRead(read);
        }
    }
};

} // namespace

bool WorkloadFrameRenderer::Call::preparePass(WorkloadPass& pass, uint32_t pairIndex) {
    return preparePair(*pass.workload, pass.workload->fbPairs[pairIndex], configuration, fbManager, targetManager,
                       request.outputTarget, request.targetModifier, pass.prep);
}

void WorkloadFrameRenderer::Call::renderWorkload(size_t index) {
    const std::vector<uint32_t>& indices = currentFrame.workloadIndices;
    WorkloadPass pass;
    pass.slot = indices[index];
    pass.workload = &workloadAt(in.workloads, pass.slot);
    pass.first = index == 0;
    pass.last = index + 1 == indices.size();
    pass.modernLit = pass.slot < frame.modernLit.size() && frame.modernLit[pass.slot];

    // Step 12.
    pass.readGeometry = profileGeometry(*pass.workload, currentFrame.frameMap, pass.slot, frame.frameNumber,
                                        request.currentWeight, frame.transformsRan, frame.projectionsRan,
                                        pass.geometry) &&
                        geometryGPUEnabled();
    pass.lastSampled = pass.last && frame.sampled;
    processVertices(pass);

    // Steps 13 and 14.
    sizeRenderTargets(pass);

    // Step 15.
    pass.callLimit = gameCallLimit(pass);

    // Step 16.
    bufferUploaders.clear();
    pass.textureRead = in.textureCache->acquireTextureRead();
    TextureReadRelease readRelease{in.textureCache, pass.textureRead};
    resetRecording(pass);

    // Steps 17 to 19.
    addFramebuffers(pass);
    uploadTiles(pass);
    if (firstUploads) {
        addFirstUploads();
    }

    // Step 20: the command list, recorded and submitted under the worker-submit mutex.
    pass.prepareUs =
        prepare.finish(PerformanceCategory::Cpu, "Renderer.Prepare", frame.workloadId, workerIndex, pass.slot);
    FrameStopwatch workerWait;
    std::unique_lock submitLock(*in.workerSubmitMutex);
    pass.workerWaitUs =
        workerWait.finish(PerformanceCategory::Wait, "Renderer.WorkerWait", frame.workloadId, workerIndex, 0);
    recordCommandList(pass);
    FrameStopwatch uploadWait;
    renderer.waitForUploaders();
    pass.uploadWaitUs =
        uploadWait.finish(PerformanceCategory::Wait, "Renderer.UploadWait", frame.workloadId, workerIndex, 0);

    // Step 21.
    result = submit(pass);
    submitLock.unlock();

    if (pass.last && drawQueries) {
        sampling.lastQueryCount = drawQueryTotal; // sizes the next sampled frame's window rotation
    }
    if (!pass.last) {
        waitForNonFinal(pass);
        readRelease.held = false;
        in.textureCache->releaseTextureRead(pass.textureRead);
    } else if (in.workerRecords != nullptr) {
        // The last workload stays in flight; its retirement releases the read.
        handOverLast(pass);
        readRelease.held = false;
    }
    addPassStatistics(pass);
    firstUploads = false;
    prepare.restart();
}

// Step 12: the RSP processor, and the vertex processor for a modern-lit workload.
void WorkloadFrameRenderer::Call::processVertices(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    workload.resetRSPOutputBuffers();
    if (in.rspProcessor != nullptr) {
        RSPProcessor::ProcessParams params;
        params.worker = worker;
        params.drawData = &workload.drawData;
        params.drawBuffers = &workload.drawBuffers;
        params.outputBuffers = &workload.outputBuffers;
        params.prevFrameWeight = request.previousWeight;
        params.curFrameWeight = request.currentWeight;
        params.slotIndex = workerIndex;
        params.projectionsDrawn = frame.projectionsRan;
        params.transformsDrawn = frame.transformsRan;
        in.rspProcessor->process(params);
    }
    if (pass.modernLit && in.vertexProcessor != nullptr) {
        workload.resetWorldOutputBuffers();
        VertexProcessor::ProcessParams params;
        params.worker = worker;
        params.drawData = &workload.drawData;
        params.drawBuffers = &workload.drawBuffers;
        params.outputBuffers = &workload.outputBuffers;
        params.curFrameWeight = request.currentWeight;
        params.prevFrameWeight = request.previousWeight;
        params.modernLit = true;
        params.slotIndex = workerIndex;
        in.vertexProcessor->process(params);
    }
}

// Steps 13 and 14: every drawn pair's targets sized (a pair without depth framebuffer shares one
// depth target), each depth target matched to its colour target, and the render framebuffers of
// resized targets dropped.
void WorkloadFrameRenderer::Call::sizeRenderTargets(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    PairPreparation& prep = pass.prep;
    resizedTargets.clear();
    colorDepthPairs.clear();
    pass.pairLimit = workload.fbPairCount;
    if (request.debuggerPairIndex >= 0) {
        pass.pairLimit = std::min(pass.pairLimit, uint32_t(request.debuggerPairIndex) + 1);
    }
    for (uint32_t k = 0; k < pass.pairLimit; ++k) {
        const FramebufferPair& pair = workload.fbPairs[k];
        if (preparePass(pass, k)) {
            if (prep.colorFramebuffer != nullptr) {
                prep.colorFramebuffer->nativeTarget.resetBufferHistory();
            }
            if (prep.depthFramebuffer != nullptr) {
                prep.depthFramebuffer->nativeTarget.resetBufferHistory();
            }
            if (prep.colorTarget != nullptr && prep.colorTarget->resize(worker, prep.targetWidth, prep.targetHeight)) {
                resizedTargets.insert(prep.colorTarget);
                prep.colorFramebuffer->loadedRows = 0;
            }
            if (prep.depthFramebuffer != nullptr && prep.depthTarget != nullptr) {
                if (prep.colorTarget != nullptr) {
                    colorDepthPairs.emplace_back(prep.colorTarget, prep.depthTarget);
                }
                if (prep.depthTarget->resize(worker, prep.targetWidth, prep.targetHeight)) {
                    resizedTargets.insert(prep.depthTarget);
                    prep.depthFramebuffer->loadedRows = 0;
                }
            } else if (prep.depthFramebuffer == nullptr) {
                if (sharedDepth == nullptr) {
                    sharedDepth = std::make_unique<RenderTarget>(0, Framebuffer::Type::Depth,
                                                                 targetManager.multisampling, targetManager.usesHDR);
                    sharedDepth->setupDepth(worker, prep.targetWidth, prep.targetHeight);
                } else if (sharedDepth->resize(worker, prep.targetWidth, prep.targetHeight)) {
                    resizedTargets.insert(sharedDepth.get());
                }
                if (prep.colorTarget != nullptr) {
                    colorDepthPairs.emplace_back(prep.colorTarget, sharedDepth.get());
                }
            }
        }
        fbManager.setupOperations(worker, pair.startOperations, configuredScale, targetManager, resizedTargets);
        fbManager.setupOperations(worker, pair.endOperations, configuredScale, targetManager, resizedTargets);
    }

    // Step 14.
    for (const auto& [color, depth] : colorDepthPairs) {
        if (depth->resize(worker, color->width, color->height)) {
            resizedTargets.insert(depth);
        }
    }
    for (RenderTarget* target : resizedTargets) {
        in.renderFramebufferManager->destroyAllWithRenderTarget(target);
    }
}

// Step 15: the game-call limit of the debugger and the capture cap, compared unsigned.
uint32_t WorkloadFrameRenderer::Call::gameCallLimit(const WorkloadPass& pass) {
    uint32_t callLimit = pass.workload->drawCallCount;
    if (request.debuggerGameCallIndex >= 0) {
        callLimit = uint32_t(request.debuggerGameCallIndex) + 1;
    }
    return std::min(callLimit, owner.captureLimit());
}

// Step 16: the texture cache, the discards, the change pool and the framebuffer renderer made
// ready for the workload's recording.
void WorkloadFrameRenderer::Call::resetRecording(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    renderer.updateTextureCache(*in.textureCache);
    for (uint32_t k = 0; k < pass.pairLimit; ++k) {
        fbManager.performDiscards(workload.fbPairs[k].startDiscards);
    }
    in.changePool->reset();
    fbManager.resetOperations(workerIndex);
    const bool ubershadersVisible = in.ubershadersVisible != nullptr && in.ubershadersVisible->load();
    pass.ubershadersOnly = in.ubershadersOnly != nullptr && in.ubershadersOnly->load();
    renderer.resetFramebuffers(worker, ubershadersVisible, workload.ditherNoiseStrength, targetManager.multisampling,
                               workerIndex, pass.lastSampled ? &frame.counts.rasterStats : nullptr);
}

// Step 17: every accepted pair handed to the framebuffer renderer with its share of the game-call
// limit; a sampled frame counts what it draws and reports the game calls left out.
void WorkloadFrameRenderer::Call::addFramebuffers(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    const PairPreparation& prep = pass.prep;
    uint32_t acceptedPairs = 0;
    uint32_t d = 0;
    const bool reportExclusions = pass.lastSampled && PerformanceProfiler::enabled();
    for (uint32_t k = 0; k < pass.pairLimit; ++k) {
        const FramebufferPair& pair = workload.fbPairs[k];
        if (preparePass(pass, k)) {
            RenderTarget* depthTarget = prep.depthTarget != nullptr ? prep.depthTarget : sharedDepth.get();
            RenderFramebufferStorage* storage =
                in.renderFramebufferManager->get(prep.key, prep.colorTarget, depthTarget);
            const RenderTarget* mainTarget = prep.colorTarget != nullptr ? prep.colorTarget : prep.depthTarget;
            FramebufferRenderer::DrawParams params;
            params.worker = worker;
            params.fbStorage = storage;
            params.workload = &workload;
            params.fbPairIndex = k;
            params.fbWidth = prep.nativeWidth;
            params.fbHeight = prep.extentHeight;
            params.targetWidth = prep.scaledWidth;
            params.targetHeight = prep.scaledHeight;
            params.rasterShaderCache = in.rasterShaderCache;
            params.resolutionScale = {prep.resolutionScale.x, prep.resolutionScale.y};
            params.aspectRatioSource = configuration.sourceAspectRatio;
            params.aspectRatioTarget = configuration.targetAspectRatio;
            params.extOriginPercentage = configuration.extAspectPercentage;
            params.horizontalMisalignment = mainTarget != nullptr ? float(mainTarget->misalignX) : 0.0f;
            params.modernLightingVeto = 0;
            params.modernLit = pass.modernLit ? 1 : 0;
            params.workloadSequence = workload.submissionCounter;
            params.displayFrameDuration = request.frameDelta;
            params.ubershadersOnly = pass.ubershadersOnly ? 1 : 0;
            params.postBlendNoise = configuration.postBlendNoise ? 1 : 0;
            params.postBlendNoiseNegative = configuration.postBlendNoiseNegative ? 1 : 0;
            params.maxGameCall = d < pass.callLimit ? std::min(pair.gameCallCount, pass.callLimit - d) : 0;
            renderer.addFramebuffer(params);
            if (pass.lastSampled) {
                if (acceptedPairs < SampledPairCount) {
                    owner.sampledPairs[acceptedPairs].gameCalls = params.maxGameCall;
                }
                const uint64_t pixels = uint64_t(prep.scaledWidth) * prep.scaledHeight;
                frame.counts.renderedPairs++;
                frame.counts.renderedGameCalls += params.maxGameCall;
                frame.counts.targetPixelWork += pixels;
                frame.counts.maxTargetPixels = std::max(frame.counts.maxTargetPixels, pixels);
                if (reportExclusions && params.maxGameCall < pair.gameCallCount) {
                    reportExcluded(k, pair, pair.gameCallCount - params.maxGameCall, 2, d + params.maxGameCall);
                }
            }
            acceptedPairs++;
        } else if (reportExclusions && pair.gameCallCount > 0) {
            reportExcluded(k, pair, pair.gameCallCount, 1, d);
        }
        d += pair.gameCallCount;
    }
}

// The profiler's record of a pair's game calls left out (reason 1: the pair was skipped, 2: the
// game-call limit), with its draw range and bounds.
void WorkloadFrameRenderer::Call::reportExcluded(uint32_t pairIndex, const FramebufferPair& pair, uint32_t excluded,
                                                 uint32_t reason, uint32_t firstExcluded) const {
    if (frame.frameNumber > 0xFFFFFFFFull) {
        PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Recorder.FramebufferIdentityOverflow",
                                           frame.workloadId, frame.frameNumber, pairIndex);
        return;
    }
    const uint64_t identity = uint64_t(pairIndex) | (frame.frameNumber << 32);
    const FixedRect bounds = pairExtent(pair);
    const auto word = [](int32_t high, int32_t low) {
        return (uint64_t(uint32_t(high)) << 32) | uint64_t(uint32_t(low));
    };
    PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer", frame.workloadId,
                                       identity, uint64_t(excluded) | (uint64_t(reason) << 32));
    PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.DrawRange",
                                       frame.workloadId, identity,
                                       uint64_t(excluded) | (uint64_t(firstExcluded) << 32));
    PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.BoundsLT",
                                       frame.workloadId, identity, word(bounds.ulx, bounds.uly));
    PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.BoundsRB",
                                       frame.workloadId, identity, word(bounds.lrx, bounds.lry));
}

// Step 18: the workload's call tiles made into GPU tiles and uploaded.
void WorkloadFrameRenderer::Call::uploadTiles(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    const uint32_t callTileCount = uint32_t(workload.drawData.callTiles.size());
    if (callTileCount == 0) {
        return;
    }
    std::vector<interop::GPUTile>& gpuTiles = workload.drawData.gpuTiles;
    gpuTiles.resize(callTileCount);
    renderer.createGPUTiles(workload.drawData.callTiles.data(), callTileCount, gpuTiles.data(), fbManager,
                            *in.textureCache, workload.submissionCounter,
                            pass.lastSampled ? &frame.counts.tileUsage : nullptr);
    BufferUploader::Upload upload;
    upload.data = gpuTiles.data();
    upload.begin = 0;
    upload.end = gpuTiles.size();
    upload.stride = sizeof(interop::GPUTile);
    upload.bufferFlags = DrawBufferPairs[DrawBufferPair::GPUTiles].bufferFlags;
    upload.bufferPair = &workload.drawBuffers.pairs[DrawBufferPair::GPUTiles];
    in.tileUploader->submit(worker, {upload});
    bufferUploaders.push_back(in.tileUploader);
}

// Step 19: the frame's own uploads, waited for by the first workload only.
void WorkloadFrameRenderer::Call::addFirstUploads() {
    const auto add = [&](bool condition, BufferUploader* uploader) {
        if (condition && uploader != nullptr) {
            bufferUploaders.push_back(uploader);
        }
    };
    add(request.matchUploads, in.matchUploader);
    add(request.drawUploads, in.drawUploader);
    add(frame.projectionsRan && in.projectionProcessor != nullptr,
        in.projectionProcessor ? in.projectionProcessor->uploadList().uploader() : nullptr);
    add(frame.transformsRan && in.transformProcessor != nullptr,
        in.transformProcessor ? in.transformProcessor->uploadList().uploader() : nullptr);
    add(request.interpolateTiles && in.tileProcessor != nullptr,
        in.tileProcessor ? in.tileProcessor->uploadList().uploader() : nullptr);
    add(request.interpolateLookAts && in.lookAtProcessor != nullptr,
        in.lookAtProcessor ? in.lookAtProcessor->uploadList().uploader() : nullptr);
}

// Step 20: the workload's command list, its set-up, every pair and the 15 timestamps in order.
void WorkloadFrameRenderer::Call::recordCommandList(WorkloadPass& pass) {
    Workload& workload = *pass.workload;
    FrameStopwatch commandBuild;
    rhi::RenderCommandList& list = *worker->commandList;
    pass.timestampPool = in.timestampPools[workerIndex];
    list.begin();
    if (pass.first && drawQueries) {
        list.resetQueryPool(drawQueries->queryPool, 0, DrawQueryCapacity);
    }
    if (frame.timestamps) {
        list.resetQueryPool(pass.timestampPool, 0, TimestampCount);
        list.writeTimestamp(pass.timestampPool, 0);
    }
    renderer.endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers, false);
    renderer.recordSetup(worker, bufferUploaders, in.rspProcessor, pass.modernLit ? in.vertexProcessor : nullptr,
                         &workload.outputBuffers, false);
    if (pass.readGeometry) {
        // The GPU stage of the capture: the positions' copy now, the depth images with each pair.
        GeometryReadback& readback = pass.geometry;
        readback.buffer = recordGeometryReadback(worker, workload);
        readback.pending = true;
        readback.workloadId = workload.workloadId;
        readback.outputNumber = frame.frameNumber;
        readback.vertexCount = uint32_t(workload.drawData.worldIndices.size());
    }
    if (frame.timestamps) {
        list.writeTimestamp(pass.timestampPool, 1);
    }

    for (uint32_t k = 0; k < pass.pairLimit; ++k) {
        recordPair(pass, k);
    }

    // Step 20.6: the pairs that were not timed still write their timestamps, so the 15 stay in order.
    if (frame.timestamps) {
        for (uint32_t t = pass.timed; t < TimedPairLimit; ++t) {
            list.writeTimestamp(pass.timestampPool, 3 * t + 2);
            list.writeTimestamp(pass.timestampPool, 3 * t + 3);
            list.writeTimestamp(pass.timestampPool, 3 * t + 4);
        }
        list.writeTimestamp(pass.timestampPool, LastTimestamp);
    }
    list.end();
    pass.commandBuildUs = commandBuild.finish(PerformanceCategory::Cpu, "Renderer.CommandBuild", frame.workloadId,
                                              workerIndex, pass.slot);
}

// Pair recording: the start operations; for an accepted pair its contents, its draws (timed and
// sampled for the first four), the geometry readback's depth, the read barriers, the output's
// resolve and the write tracking; then the end operations.
void WorkloadFrameRenderer::Call::recordPair(WorkloadPass& pass, uint32_t k) {
    Workload& workload = *pass.workload;
    const FramebufferPair& pair = workload.fbPairs[k];
    const PairPreparation& prep = pass.prep;
    rhi::RenderCommandList& list = *worker->commandList;
    // Step 1.
    const bool accepted = preparePass(pass, k);
    fbManager.recordOperations(worker, in.changePool, &workload.fbStorage, shaderLibrary, in.textureCache,
                               pair.startOperations, targetManager, configuredScale, k, workload.submissionCounter,
                               in.nativeTargets[workerIndex]);
    if (accepted) {
        const PairContents contents = loadPairContents(worker, prep, pair, k, workload.fbStorage,
                                                       *in.nativeTargets[workerIndex], *in.changePool, targetManager,
                                                       shaderLibrary);

        // Step 4.
        const bool timedPair = frame.timestamps && pass.timed < TimedPairLimit;
        RasterWorkStats statsBefore;
        if (timedPair) {
            list.writeTimestamp(pass.timestampPool, 3 * pass.timed + 2);
            if (pass.lastSampled) {
                statsBefore = frame.counts.rasterStats;
            }
        }
        // Step 5.
        const uint32_t queriesBefore = drawQueries ? drawQueries->nextQueryIndex : 0;
        if (drawQueries) {
            drawQueryTotal += renderer.countPerformanceDrawQueries(pass.recordIndex);
            drawQueries->workloadIdentity = workload.workloadId;
        }
        rhi::RenderTextureLayout depthLayout = rhi::RenderTextureLayout(4);
        renderer.recordFramebuffer(worker, pass.recordIndex++, drawQueries ? &*drawQueries : nullptr, &depthLayout);
        if (drawQueries) {
            PerformanceProfiler::noteGPUQueryCommand(drawQueries->nextQueryIndex - queriesBefore);
        }

        // Step 6.
        RenderTarget* depthTarget = prep.depthTarget != nullptr ? prep.depthTarget : sharedDepth.get();
        if (pass.readGeometry && depthTarget != nullptr) {
            recordGeometryDepth(worker, *depthTarget, shaderLibrary, k, pass.geometry, depthLayout,
                                in.geometryDepthPool);
        }

        // Step 7.
        if (timedPair) {
            if (pass.lastSampled) {
                recordSampledPair(pass, k, statsBefore);
            }
            list.writeTimestamp(pass.timestampPool, 3 * pass.timed + 3);
        }
        std::vector<rhi::RenderTextureBarrier> readBarriers;
        for (RenderTarget* target : {prep.colorTarget, prep.depthTarget}) {
            if (target != nullptr && target->texture != nullptr) {
                readBarriers.push_back({target->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
            }
        }
        if (!readBarriers.empty()) {
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, readBarriers.data(),
                          uint32_t(readBarriers.size()));
        }
        if (multisampled(targetManager) && request.outputTarget != nullptr &&
            int64_t(k) == int64_t(request.outputPairIndex) && prep.colorTarget != nullptr) {
            request.outputTarget->resize(worker, prep.colorTarget->width, prep.colorTarget->height);
            request.outputTarget->resolveFromTarget(worker, *prep.colorTarget, shaderLibrary);
        }
        if (timedPair) {
            list.writeTimestamp(pass.timestampPool, 3 * pass.timed + 4);
            pass.timed++;
        }

        // Step 8: write tracking.
        trackPairWrites(prep, pair, contents, fbManager.nextWriteTimestamp());
    }
    // Step 9.
    fbManager.recordOperations(worker, in.changePool, &workload.fbStorage, shaderLibrary, in.textureCache,
                               pair.endOperations, targetManager, configuredScale, k, workload.submissionCounter,
                               in.nativeTargets[workerIndex]);
}

// The sampled record of the pass's next timed pair: the raster work it added and its extents.
void WorkloadFrameRenderer::Call::recordSampledPair(const WorkloadPass& pass, uint32_t k,
                                                    const RasterWorkStats& statsBefore) {
    const Workload& workload = *pass.workload;
    const FramebufferPair& pair = workload.fbPairs[k];
    const PairPreparation& prep = pass.prep;
    SampledPairRecord& record = owner.sampledPairs[pass.timed];
    record.valid = true;
    record.sourceIndex = k;
    record.targetPixels = uint64_t(prep.scaledWidth) * prep.scaledHeight;
    record.stats = difference(frame.counts.rasterStats, statsBefore);
    record.nativeWidth = prep.nativeWidth;
    record.nativeDrawHeight = prep.drawBottom;
    record.trackedHeight = prep.colorFramebuffer != nullptr   ? prep.colorFramebuffer->height
                           : prep.depthFramebuffer != nullptr ? prep.depthFramebuffer->height
                                                              : 0;
    record.requestedWidth = prep.scaledWidth;
    record.requestedHeight = prep.scaledHeight;
    record.allocatedWidth = prep.targetWidth;
    record.allocatedHeight = prep.targetHeight;
    record.viWidth = workload.fbSize.width;
    record.viHeight = workload.fbSize.height;
    record.draw = pair.drawColorRect;
    record.scissor = pair.scissorRect;
    record.colorAddress = pair.colorAddress;
    record.earlyPresentCandidate = pair.earlyPresentCandidate();
    record.interpolationTarget = int64_t(k) == int64_t(request.outputPairIndex);
    record.resolutionScale = prep.resolutionScale;
    record.downsampleMultiplier = prep.downsampleMultiplier;
    record.misalignment = prep.misalignment;
}

// Step 21: the submission; the first waits on the request's semaphore, the last signals its own.
// The slot's last submission is recorded for the cursor.
uint64_t WorkloadFrameRenderer::Call::submit(WorkloadPass& pass) {
    FrameStopwatch submitTime;
    const rhi::RenderCommandSemaphore* wait = pass.first ? request.waitSemaphore : nullptr;
    const rhi::RenderCommandSemaphore* signal = pass.last ? request.signalSemaphore : nullptr;
    uint64_t sequence = 0;
    if (wait != nullptr) {
        const rhi::RenderBarrierStages stages = WaitStageMask;
        sequence = worker->execute(&wait, &stages, 1, signal != nullptr ? &signal : nullptr, signal != nullptr ? 1 : 0);
    } else if (signal != nullptr) {
        sequence = worker->execute(nullptr, nullptr, 0, &signal, 1);
    } else {
        sequence = worker->execute();
    }
    if (in.slotSubmissions != nullptr && pass.slot < in.slotSubmissions->size()) {
        std::lock_guard cursorLock(*in.cursorMutex);
        (*in.slotSubmissions)[pass.slot] = {worker, sequence};
    }
    const uint64_t mask = (signal != nullptr ? 2u : 0u) | (wait != nullptr ? 1u : 0u);
    pass.queueSubmitUs =
        submitTime.finish(PerformanceCategory::Cpu, "Renderer.QueueSubmit", frame.workloadId, workerIndex, mask);
    return sequence;
}

// A workload that is not the frame's last is waited for, its geometry readback finished and its
// timestamps read, so the worker's list is free for the next.
void WorkloadFrameRenderer::Call::waitForNonFinal(WorkloadPass& pass) {
    FrameStopwatch gpuWait;
    worker->wait();
    if (pass.readGeometry) {
        finishGeometryReadback(pass.geometry);
    }
    pass.fenceWaitUs =
        gpuWait.finish(PerformanceCategory::Wait, "Renderer.NonFinalGPUWait", frame.workloadId, workerIndex, 0);
    if (frame.timestamps && in.readWorkloadTimestamps) {
        const FrameClock::time_point readStart = FrameClock::now();
        in.readWorkloadTimestamps(workerIndex, frame.sampled, frame.frameNumber, frame.workloadId,
                                  pass.workload->workloadId);
        pass.queryReadUs = elapsedMicroseconds(readStart, FrameClock::now());
    }
}

// The frame's last workload stays in flight: the worker's records take its texture read and, for a
// sampled frame, what its retirement reads back.
void WorkloadFrameRenderer::Call::handOverLast(WorkloadPass& pass) {
    WorkloadQueue& queue = *in.workerRecords;
    queue.workerPending[workerIndex] = true;
    // Finished with the worker's retirement, once the GPU has run it.
    queue.workerGeometry[workerIndex] = std::move(pass.geometry);
    queue.workerTextureReads[workerIndex] = pass.textureRead;
    queue.workerGpuSampled[workerIndex] = pass.lastSampled;
    if (pass.lastSampled) {
        queue.workerWorkloadIds[workerIndex] = pass.workload->workloadId;
        queue.workerFrameIds[workerIndex] = frame.frameNumber;
        queue.workerPairCounts[workerIndex] = pass.timed;
        queue.workerDrawDetail[workerIndex] = drawQueries.has_value();
        queue.workerDrawQueryCounts[workerIndex] = drawQueries ? drawQueries->nextQueryIndex : 0;
        queue.workerDrawCounts[workerIndex] = drawQueries ? drawQueries->recordCount : 0;
        queue.workerDrawTotals[workerIndex] = uint32_t(drawQueryTotal);
    }
}

// The pass's durations added to the interval block.
void WorkloadFrameRenderer::Call::addPassStatistics(const WorkloadPass& pass) const {
    if (statistics == nullptr) {
        return;
    }
    statistics->prepareUs += pass.prepareUs;
    statistics->workerWaitUs += pass.workerWaitUs;
    statistics->commandBuildUs += pass.commandBuildUs;
    statistics->uploadWaitUs += pass.uploadWaitUs;
    statistics->queueSubmitUs += pass.queueSubmitUs;
    if (frame.timestamps) {
        statistics->fenceWaitUs += pass.fenceWaitUs;
        statistics->queryReadUs += pass.queryReadUs;
    }
}

} // namespace RE64
