// One display frame on the render thread: every workload of a game frame becomes one command list
// on the chosen interpolation worker, and one submission. Only the last workload stays in flight;
// the others are waited for before the next is recorded, so the worker never holds two lists.
#include "re64/workload_frame_render.hpp"

#include "re64/buffer_uploader.hpp"
#include "re64/framebuffer_change.hpp"
#include "re64/framebuffer_manager.hpp"
#include "re64/generated_frame_traces.hpp"
#include "re64/geometry_profile.hpp"
#include "re64/look_at_processor.hpp"
#include "re64/native_target.hpp"
#include "re64/performance_draw_queries.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/profiling_timer.hpp"
#include "re64/projection_processor.hpp"
#include "re64/raster_shader_cache.hpp"
#include "re64/render_worker.hpp"
#include "re64/rsp_processor.hpp"
#include "re64/runtime_health.hpp"
#include "re64/shared_queue_resources.hpp"
#include "re64/tile_processor.hpp"
#include "re64/transform_processor.hpp"
#include "re64/vertex_processor.hpp"
#include "re64/workload.hpp"

#include "rhi/render_interface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>
#include <vector>

namespace RE64 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t TimedPairLimit = 4;
constexpr uint32_t LastTimestamp = 14;
// Pipeline stages the first submission waits in.
constexpr rhi::RenderBarrierStages WaitStageMask = 7;

uint64_t elapsedUs(Clock::time_point from, Clock::time_point to) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return us > 0 ? uint64_t(us) : 0;
}

// A profiler duration and its accumulator, measured from `start` to the call of `finish`.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() {
        profilerStart = PerformanceProfiler::nowNanoseconds();
        clockStart = Clock::now();
    }
    // Records the duration (when the profiler records) and returns its microseconds.
    uint64_t finish(PerformanceCategory category, const char* name, uint64_t workloadId, uint32_t workerIndex,
                    uint64_t third) const {
        if (PerformanceProfiler::enabled()) {
            PerformanceProfiler::recordDuration(category, name, profilerStart, PerformanceProfiler::nowNanoseconds(),
                                                workloadId, workerIndex, third);
        }
        return elapsedUs(clockStart, Clock::now());
    }

private:
    uint64_t profilerStart = 0;
    Clock::time_point clockStart;
};

bool multisampled(const RenderTargetManager& manager) {
    return manager.multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1;
}

uint64_t rawTriangleVertices(const Workload& workload) { return workload.drawData.rdpPositions.size() / 4; }

// What one call keeps between its steps.
struct FrameState {
    uint64_t workloadId = 0;
    uint64_t frameNumber = 0;
    bool timestamps = false;
    bool sampled = false;
    bool projectionsRan = false;
    bool transformsRan = false;
    std::array<bool, 6> modernLit{};
    uint64_t calls = 0;
    uint64_t rawVertices = 0;
    SampledFrameCounts counts; // the sampled frame's last workload
};

// Step 4: draw-detail sampling over a rotating window of the frame's game calls; nothing when this
// frame is not sampled.
std::optional<PerformanceDrawQueryContext> sampleDrawDetail(const WorkloadFrameInputs& in, DrawDetailSampling& sampling,
                                                            const GameFrame& currentFrame, const FrameState& frame,
                                                            uint32_t workerIndex) {
    constexpr uint32_t DrawQueryWindow = WorkloadFrameRenderer::DrawQueryWindow;
    constexpr uint32_t DrawQueryCapacity = WorkloadFrameRenderer::DrawQueryCapacity;
    if (!(in.drawDetail && currentFrame.gpuSampled && in.drawDetailInterval != 0 && frame.frameNumber != 0 &&
          frame.frameNumber >= sampling.nextFrame && in.drawQueryPools[workerIndex] != nullptr &&
          in.drawRecords != nullptr)) {
        return std::nullopt;
    }
    sampling.nextFrame =
        frame.frameNumber > UINT64_MAX - in.drawDetailInterval ? UINT64_MAX : frame.frameNumber + in.drawDetailInterval;
    const uint64_t windows =
        sampling.lastQueryCount == 0 ? 1 : (sampling.lastQueryCount + DrawQueryWindow - 1) / DrawQueryWindow;
    PerformanceDrawQueryContext queries;
    queries.queryPool = in.drawQueryPools[workerIndex];
    queries.records = in.drawRecords + size_t(workerIndex) * DrawQueryCapacity;
    queries.recordCapacity = DrawQueryCapacity;
    queries.queryCount = DrawQueryCapacity;
    queries.skipCount = uint32_t((sampling.windowCursor % windows) * DrawQueryWindow);
    sampling.windowCursor++;
    return queries;
}

// Step 7: the frame's counts and which workloads draw with modern lighting; true when any does.
bool countFrameWork(const WorkloadFrameInputs& in, const GameFrame& currentFrame,
                    const FrameRenderConfiguration& configuration, bool withStatistics, FrameState& frame) {
    const std::vector<uint32_t>& indices = currentFrame.workloadIndices;
    bool anyModernLit = false;
    for (size_t i = 0; i < indices.size(); ++i) {
        Workload& workload = workloadAt(in.workloads, indices[i]);
        if (withStatistics) {
            frame.calls += workload.drawCallCount;
            frame.rawVertices += rawTriangleVertices(workload);
        }
        const bool lit = configuration.modernLighting && workload.modernLightingScene;
        if (indices[i] < frame.modernLit.size()) {
            frame.modernLit[indices[i]] = lit;
        }
        anyModernLit = anyModernLit || lit;
        if (frame.sampled && i + 1 == indices.size()) {
            frame.counts.sampledGameCalls = workload.drawCallCount;
            frame.counts.sampledPairs = workload.fbPairCount;
            frame.counts.sampledRawVertices = rawTriangleVertices(workload);
            if (lit) {
                forEachProjection(workload, [&](uint32_t, uint32_t, FramebufferPair&, Projection& projection) {
                    for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
                        frame.counts.sampledModernCalls += projection.gameCalls[c].modernLightingLit != 0 ? 1 : 0;
                    }
                });
            }
        }
    }
    return anyModernLit;
}

// Step 8: the projection, transform, tile and look-at processors, each when the frame needs it.
void runProcessors(const WorkloadFrameInputs& in, const FrameRenderRequest& request, RenderWorker* worker,
                   bool anyModernLit, FrameState& frame) {
    GameFrame& currentFrame = *request.currentFrame;
    const FrameRenderConfiguration& configuration = request.configuration;
    const bool previousMatched = request.previousFrame != nullptr && request.previousFrame->matched;
    const GameFrame* matchedPrevious = previousMatched ? request.previousFrame : nullptr;
    const bool aspectChanged = std::fabs(configuration.aspectExtension - 1.0f) > 0.000001f;
    if (in.projectionProcessor != nullptr &&
        (previousMatched || aspectChanged || anyModernLit || currentFrame.isDebuggerCameraEnabled(in.workloads))) {
        ProjectionProcessor::ProcessParams params{worker, in.workloads, &currentFrame, matchedPrevious,
                                                  request.currentWeight, request.previousWeight,
                                                  configuration.aspectExtension};
        in.projectionProcessor->process(params);
        in.projectionProcessor->upload(params);
        frame.projectionsRan = true;
    }
    traceGeneratedPose(in.workloads, request);
    if (in.transformProcessor != nullptr && (previousMatched || anyModernLit)) {
        TransformProcessor::ProcessParams params{worker,          in.workloads, &currentFrame,
                                                 matchedPrevious, request.currentWeight,
                                                 request.previousWeight, previousMatched, anyModernLit};
        in.transformProcessor->process(params);
        in.transformProcessor->upload(params);
        frame.transformsRan = true;
    }
    traceEntityTransforms(in.workloads, request);
    traceCameraOwnership(in.workloads, request);
    traceUntaggedCamera(in.workloads, request);
    const FrameProcessParams textureParams{worker, in.workloads, &currentFrame, request.previousFrame,
                                           request.currentWeight, request.previousWeight};
    if (request.interpolateTiles && in.tileProcessor != nullptr) {
        in.tileProcessor->process(textureParams);
        in.tileProcessor->upload(textureParams);
    }
    if (request.interpolateLookAts && in.lookAtProcessor != nullptr) {
        in.lookAtProcessor->process(textureParams);
        in.lookAtProcessor->upload(textureParams);
    }
}

} // namespace

uint32_t WorkloadFrameRenderer::captureLimit() {
    if (!captureRead) {
        captureRead = true;
        const CaptureDrawCount parsed =
            parseCaptureDrawCount(std::getenv("RE64_CAPTURE_DRAW_COUNT"), std::getenv("RE64_CAPTURE_FRAME_PREFIX"));
        if (!parsed.error.empty()) {
            // A diagnostic variable must not end the render thread: say so once and draw uncapped.
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
        } else if (parsed.cap) {
            std::fprintf(stderr, "RE64_CAPTURE diagnostic draw prefix count=%u\n", *parsed.cap);
            captureDrawCount = parsed.cap;
        }
    }
    return captureDrawCount.value_or(0xFFFFFFFFu);
}

uint64_t WorkloadFrameRenderer::render(WorkloadFrameInputs& in, const FrameRenderRequest& request) {
    static thread_local std::vector<BufferUploader*> bufferUploaders;
    static thread_local std::vector<std::pair<RenderTarget*, RenderTarget*>> colorDepthPairs;
    static thread_local std::unordered_set<RenderTarget*> resizedTargets;

    GameFrame& currentFrame = *request.currentFrame;
    const FrameRenderConfiguration& configuration = request.configuration;
    const uint32_t workerIndex = request.workerIndex;
    if (workerIndex >= FrameRenderRequest::WorkerCount) {
        throw std::invalid_argument("frame rendering: worker index out of range");
    }
    FramebufferManager& fbManager = *in.framebufferManager;
    RenderTargetManager& targetManager = *in.renderTargetManager;
    FramebufferRenderer& renderer = *in.framebufferRenderer;
    const ShaderLibrary& shaderLibrary = *in.shaderLibrary;
    FrameIntervalStatistics* statistics = in.profileInterval != 0 ? in.statistics : nullptr;
    std::unique_ptr<RenderTarget>& sharedDepth = *in.sharedDepthTarget;
    const glm::vec2 configuredScale{configuration.resolutionScale[0], configuration.resolutionScale[1]};

    // Step 1.
    HealthScope health(HealthStage::RenderFrame);
    FrameState frame;
    const std::vector<uint32_t>& indices = currentFrame.workloadIndices;
    if (!indices.empty()) {
        frame.workloadId = workloadAt(in.workloads, indices.back()).workloadId;
    }
    if (PerformanceProfiler::enabled() && in.profilerFrameCounter != nullptr) {
        frame.frameNumber = ++*in.profilerFrameCounter;
    }
    PerformanceScope frameScope(PerformanceCategory::Frame, "Renderer.Frame", frame.workloadId, workerIndex,
                                frame.frameNumber);

    // Step 2.
    if (in.retireWorker) {
        in.retireWorker(workerIndex);
    }
    if (in.nativeTargets[workerIndex] != nullptr) {
        in.nativeTargets[workerIndex]->resetBufferHistory();
    }

    // Step 3: the worker is the queue's current worker until the call ends, thrown or not.
    RenderWorker* worker = in.interpolationWorkers[workerIndex];
    RenderWorker* savedWorker = in.currentWorker != nullptr ? *in.currentWorker : nullptr;
    struct WorkerRestore {
        RenderWorker** slot;
        RenderWorker* saved;
        ~WorkerRestore() {
            if (slot != nullptr) {
                *slot = saved;
            }
        }
    } workerRestore{in.currentWorker, savedWorker};
    if (in.currentWorker != nullptr) {
        *in.currentWorker = worker;
    }

    // Step 4.
    DrawDetailSampling& sampling = in.drawDetailSampling != nullptr ? *in.drawDetailSampling : drawDetailSampling;
    std::optional<PerformanceDrawQueryContext> drawQueries =
        sampleDrawDetail(in, sampling, currentFrame, frame, workerIndex);
    uint64_t drawQueryTotal = 0;

    // Step 6: the manager mutex stays locked until the call returns.
    Stopwatch managerWait;
    std::unique_lock managerLock(in.sharedResources->managerMutex);
    const uint64_t managerWaitUs =
        managerWait.finish(PerformanceCategory::Wait, "Renderer.ManagerWait", frame.workloadId, workerIndex, 0);
    if (statistics != nullptr) {
        statistics->managerWaitUs += managerWaitUs;
    }
    // The first workload's preparation runs from here.
    Stopwatch prepare;
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->start();
    }
    sampledPairs = {};
    frame.sampled = currentFrame.gpuSampled;
    frame.timestamps = (in.profileInterval != 0 || frame.sampled) && in.timestampPools[workerIndex] != nullptr;

    // Step 7.
    const bool anyModernLit = countFrameWork(in, currentFrame, configuration, statistics != nullptr, frame);

    // Step 8.
    runProcessors(in, request, worker, anyModernLit, frame);
    fbManager.resetTracking();

    // Step 9: with one sample the output target stands in for the pair's own colour target.
    const bool overrideOutput = request.outputTarget != nullptr && !multisampled(targetManager);
    if (overrideOutput) {
        targetManager.setOverride(request.outputTargetKey, request.outputTarget);
    }
    struct OverrideRemoval {
        RenderTargetManager* manager;
        RenderTargetKey key;
        ~OverrideRemoval() {
            if (manager != nullptr) {
                manager->removeOverride(key);
            }
        }
    } overrideRemoval{overrideOutput ? &targetManager : nullptr, request.outputTargetKey};

    uint64_t result = 0;
    bool firstUploads = true;
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint32_t slot = indices[i];
        Workload& workload = workloadAt(in.workloads, slot);
        const bool first = i == 0;
        const bool last = i + 1 == indices.size();
        const bool slotModernLit = slot < frame.modernLit.size() && frame.modernLit[slot];

        // Step 12.
        GeometryReadback geometry;
        const bool readGeometry = profileGeometry(workload, currentFrame.frameMap, slot, frame.frameNumber,
                                                  request.currentWeight, frame.transformsRan, frame.projectionsRan,
                                                  geometry) &&
                                  geometryGPUEnabled();
        const bool lastSampled = last && frame.sampled;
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
            in.rspProcessor->process(params);
        }
        if (slotModernLit && in.vertexProcessor != nullptr) {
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

        // Step 13: target sizing.
        resizedTargets.clear();
        colorDepthPairs.clear();
        uint32_t pairLimit = workload.fbPairCount;
        if (request.debuggerPairIndex >= 0) {
            pairLimit = std::min(pairLimit, uint32_t(request.debuggerPairIndex) + 1);
        }
        PairPreparation prep;
        const auto prepare_ = [&](uint32_t k) {
            return preparePair(workload, workload.fbPairs[k], configuration, fbManager, targetManager,
                               request.outputTarget, request.targetModifier, prep);
        };
        for (uint32_t k = 0; k < pairLimit; ++k) {
            const FramebufferPair& pair = workload.fbPairs[k];
            if (prepare_(k)) {
                if (prep.colorFramebuffer != nullptr) {
                    prep.colorFramebuffer->nativeTarget.resetBufferHistory();
                }
                if (prep.depthFramebuffer != nullptr) {
                    prep.depthFramebuffer->nativeTarget.resetBufferHistory();
                }
                if (prep.colorTarget != nullptr &&
                    prep.colorTarget->resize(worker, prep.targetWidth, prep.targetHeight)) {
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
                        sharedDepth = std::make_unique<RenderTarget>(
                            0, Framebuffer::Type::Depth, targetManager.multisampling, targetManager.usesHDR);
                        sharedDepth->setupDepth(worker, prep.targetWidth, prep.targetHeight);
                    } else if (sharedDepth->resize(worker, prep.targetWidth, prep.targetHeight)) {
                        resizedTargets.insert(sharedDepth.get());
                    }
                    if (prep.colorTarget != nullptr) {
                        colorDepthPairs.emplace_back(prep.colorTarget, sharedDepth.get());
                    }
                }
            }
            fbManager.setupOperations(worker, pair.startOperations, configuredScale, targetManager,
                                      resizedTargets);
            fbManager.setupOperations(worker, pair.endOperations, configuredScale, targetManager,
                                      resizedTargets);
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

        // Step 15: the game-call limit, compared unsigned.
        uint32_t callLimit = workload.drawCallCount;
        if (request.debuggerGameCallIndex >= 0) {
            callLimit = uint32_t(request.debuggerGameCallIndex) + 1;
        }
        callLimit = std::min(callLimit, captureLimit());

        // Step 16.
        bufferUploaders.clear();
        const uint64_t textureRead = in.textureCache->acquireTextureRead();
        bool textureReadHeld = true;
        struct ReadRelease {
            TextureCacheAccess* cache;
            const uint64_t& read;
            bool& held;
            ~ReadRelease() {
                if (held) {
                    cache->releaseTextureRead(read);
                }
            }
        } readRelease{in.textureCache, textureRead, textureReadHeld};
        renderer.updateTextureCache(*in.textureCache);
        for (uint32_t k = 0; k < pairLimit; ++k) {
            fbManager.performDiscards(workload.fbPairs[k].startDiscards);
        }
        in.changePool->reset();
        fbManager.resetOperations(workerIndex);
        const bool ubershadersVisible = in.ubershadersVisible != nullptr && in.ubershadersVisible->load();
        const bool ubershadersOnly = in.ubershadersOnly != nullptr && in.ubershadersOnly->load();
        renderer.resetFramebuffers(worker, ubershadersVisible, workload.ditherNoiseStrength,
                                   targetManager.multisampling, workerIndex, lastSampled ? &frame.counts.rasterStats : nullptr);

        // Step 17: adding framebuffers.
        uint32_t acceptedPairs = 0;
        uint32_t d = 0;
        const bool reportExclusions = lastSampled && PerformanceProfiler::enabled();
        const auto reportExcluded = [&](uint32_t k, const FramebufferPair& pair, uint32_t excluded, uint32_t reason,
                                        uint32_t firstExcluded) {
            if (frame.frameNumber > 0xFFFFFFFFull) {
                PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Recorder.FramebufferIdentityOverflow",
                                                   frame.workloadId, frame.frameNumber, k);
                return;
            }
            const uint64_t identity = uint64_t(k) | (frame.frameNumber << 32);
            const FixedRect bounds = pairExtent(pair);
            const auto word = [](int32_t high, int32_t low) {
                return (uint64_t(uint32_t(high)) << 32) | uint64_t(uint32_t(low));
            };
            PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer",
                                               frame.workloadId, identity, uint64_t(excluded) | (uint64_t(reason) << 32));
            PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.DrawRange",
                                               frame.workloadId, identity,
                                               uint64_t(excluded) | (uint64_t(firstExcluded) << 32));
            PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.BoundsLT",
                                               frame.workloadId, identity, word(bounds.ulx, bounds.uly));
            PerformanceProfiler::recordInstant(PerformanceCategory::Counter, "Renderer.ExcludedFramebuffer.BoundsRB",
                                               frame.workloadId, identity, word(bounds.lrx, bounds.lry));
        };
        for (uint32_t k = 0; k < pairLimit; ++k) {
            const FramebufferPair& pair = workload.fbPairs[k];
            if (prepare_(k)) {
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
                params.presetScene = 0;
                params.modernLightingVeto = 0;
                params.modernLit = slotModernLit ? 1 : 0;
                params.workloadSequence = workload.submissionCounter;
                params.displayFrameDuration = request.frameDelta;
                params.ubershadersOnly = ubershadersOnly ? 1 : 0;
                params.postBlendNoise = configuration.postBlendNoise ? 1 : 0;
                params.postBlendNoiseNegative = configuration.postBlendNoiseNegative ? 1 : 0;
                params.maxGameCall = d < callLimit ? std::min(pair.gameCallCount, callLimit - d) : 0;
                renderer.addFramebuffer(params);
                if (lastSampled) {
                    if (acceptedPairs < SampledPairCount) {
                        sampledPairs[acceptedPairs].gameCalls = params.maxGameCall;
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

        // Step 18.
        const uint32_t callTileCount = uint32_t(workload.drawData.callTiles.size());
        if (callTileCount > 0) {
            std::vector<interop::GPUTile>& gpuTiles = workload.drawData.gpuTiles;
            gpuTiles.resize(callTileCount);
            renderer.createGPUTiles(workload.drawData.callTiles.data(), callTileCount, gpuTiles.data(), fbManager,
                                    *in.textureCache, workload.submissionCounter,
                                    lastSampled ? &frame.counts.tileUsage : nullptr);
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

        // Step 19.
        if (firstUploads) {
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

        // Step 20: the command list.
        const uint64_t prepareUs =
            prepare.finish(PerformanceCategory::Cpu, "Renderer.Prepare", frame.workloadId, workerIndex, slot);
        Stopwatch workerWait;
        std::unique_lock submitLock(*in.workerSubmitMutex);
        const uint64_t workerWaitUs =
            workerWait.finish(PerformanceCategory::Wait, "Renderer.WorkerWait", frame.workloadId, workerIndex, 0);
        Stopwatch commandBuild;
        rhi::RenderCommandList& list = *worker->commandList;
        rhi::RenderQueryPool* timestampPool = in.timestampPools[workerIndex];
        list.begin();
        if (first && drawQueries) {
            list.resetQueryPool(drawQueries->queryPool, 0, DrawQueryCapacity);
        }
        if (frame.timestamps) {
            list.resetQueryPool(timestampPool, 0, TimestampCount);
            list.writeTimestamp(timestampPool, 0);
        }
        renderer.endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers, false);
        renderer.recordSetup(worker, bufferUploaders, in.rspProcessor, slotModernLit ? in.vertexProcessor : nullptr,
                             &workload.outputBuffers, false);
        if (readGeometry) {
            recordGeometryReadback(worker, workload, geometry);
        }
        if (frame.timestamps) {
            list.writeTimestamp(timestampPool, 1);
        }

        uint32_t timed = 0;
        uint32_t recordIndex = 0;
        for (uint32_t k = 0; k < pairLimit; ++k) {
            const FramebufferPair& pair = workload.fbPairs[k];
            // Pair recording, step 1.
            const bool accepted = prepare_(k);
            fbManager.recordOperations(worker, in.changePool, &workload.fbStorage, shaderLibrary, in.textureCache,
                                       pair.startOperations, targetManager, configuredScale, k,
                                       workload.submissionCounter, in.nativeTargets[workerIndex]);
            if (accepted) {
                const PairContents contents =
                    loadPairContents(worker, prep, pair, k, workload.fbStorage, *in.nativeTargets[workerIndex],
                                     *in.changePool, targetManager, shaderLibrary);

                // Step 4.
                const bool timedPair = frame.timestamps && timed < TimedPairLimit;
                RasterWorkStats statsBefore;
                if (timedPair) {
                    list.writeTimestamp(timestampPool, 3 * timed + 2);
                    if (lastSampled) {
                        statsBefore = frame.counts.rasterStats;
                    }
                }
                // Step 5.
                const uint32_t queriesBefore = drawQueries ? drawQueries->nextQueryIndex : 0;
                if (drawQueries) {
                    drawQueryTotal += renderer.countPerformanceDrawQueries(recordIndex);
                    drawQueries->workloadIdentity = workload.workloadId;
                }
                rhi::RenderTextureLayout depthLayout = rhi::RenderTextureLayout(4);
                renderer.recordFramebuffer(worker, recordIndex++, drawQueries ? &*drawQueries : nullptr, &depthLayout);
                if (drawQueries) {
                    PerformanceProfiler::noteGPUQueryCommand(drawQueries->nextQueryIndex - queriesBefore);
                }

                // Step 6.
                RenderTarget* depthTarget = prep.depthTarget != nullptr ? prep.depthTarget : sharedDepth.get();
                if (readGeometry && depthTarget != nullptr) {
                    recordGeometryDepth(worker, *depthTarget, shaderLibrary, slot, geometry, uint32_t(depthLayout),
                                        nullptr);
                }

                // Step 7.
                if (timedPair) {
                    if (lastSampled) {
                        SampledPairRecord& record = sampledPairs[timed];
                        record.valid = true;
                        record.sourceIndex = k;
                        record.targetPixels = uint64_t(prep.scaledWidth) * prep.scaledHeight;
                        record.stats = difference(frame.counts.rasterStats, statsBefore);
                        record.nativeWidth = prep.nativeWidth;
                        record.nativeDrawHeight = prep.drawBottom;
                        record.trackedHeight = prep.colorFramebuffer != nullptr ? prep.colorFramebuffer->height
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
                    list.writeTimestamp(timestampPool, 3 * timed + 3);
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
                    list.writeTimestamp(timestampPool, 3 * timed + 4);
                    timed++;
                }

                // Step 8: write tracking.
                trackPairWrites(prep, pair, contents, fbManager.nextWriteTimestamp());
            }
            // Step 9.
            fbManager.recordOperations(worker, in.changePool, &workload.fbStorage, shaderLibrary, in.textureCache,
                                       pair.endOperations, targetManager, configuredScale, k,
                                       workload.submissionCounter, in.nativeTargets[workerIndex]);
        }

        // Step 20.6: the pairs that were not timed still write their timestamps, so the 15 stay in order.
        if (frame.timestamps) {
            for (uint32_t t = timed; t < TimedPairLimit; ++t) {
                list.writeTimestamp(timestampPool, 3 * t + 2);
                list.writeTimestamp(timestampPool, 3 * t + 3);
                list.writeTimestamp(timestampPool, 3 * t + 4);
            }
            list.writeTimestamp(timestampPool, LastTimestamp);
        }
        list.end();
        const uint64_t commandBuildUs =
            commandBuild.finish(PerformanceCategory::Cpu, "Renderer.CommandBuild", frame.workloadId, workerIndex, slot);
        Stopwatch uploadWait;
        renderer.waitForUploaders();
        const uint64_t uploadWaitUs =
            uploadWait.finish(PerformanceCategory::Wait, "Renderer.UploadWait", frame.workloadId, workerIndex, 0);

        // Step 21: submission.
        Stopwatch submit;
        const rhi::RenderCommandSemaphore* wait = first ? request.waitSemaphore : nullptr;
        const rhi::RenderCommandSemaphore* signal = last ? request.signalSemaphore : nullptr;
        if (wait != nullptr) {
            const rhi::RenderBarrierStages stages = WaitStageMask;
            result = worker->execute(&wait, &stages, 1, signal != nullptr ? &signal : nullptr, signal != nullptr ? 1 : 0);
        } else if (signal != nullptr) {
            result = worker->execute(nullptr, nullptr, 0, &signal, 1);
        } else {
            result = worker->execute();
        }
        if (in.slotSubmissions != nullptr && slot < in.slotSubmissions->size()) {
            std::lock_guard cursorLock(*in.cursorMutex);
            (*in.slotSubmissions)[slot] = {worker, result};
        }
        const uint64_t mask = (signal != nullptr ? 2u : 0u) | (wait != nullptr ? 1u : 0u);
        const uint64_t queueSubmitUs =
            submit.finish(PerformanceCategory::Cpu, "Renderer.QueueSubmit", frame.workloadId, workerIndex, mask);
        submitLock.unlock();

        uint64_t fenceWaitUs = 0;
        uint64_t queryReadUs = 0;
        if (last && drawQueries) {
            sampling.lastQueryCount = drawQueryTotal; // sizes the next sampled frame's window rotation
        }
        if (!last) {
            Stopwatch gpuWait;
            worker->wait();
            if (readGeometry) {
                finishGeometryReadback(geometry);
            }
            fenceWaitUs =
                gpuWait.finish(PerformanceCategory::Wait, "Renderer.NonFinalGPUWait", frame.workloadId, workerIndex, 0);
            if (frame.timestamps && in.readWorkloadTimestamps) {
                const Clock::time_point readStart = Clock::now();
                in.readWorkloadTimestamps(workerIndex, frame.sampled, frame.frameNumber, frame.workloadId, workload.workloadId);
                queryReadUs = elapsedUs(readStart, Clock::now());
            }
            textureReadHeld = false;
            in.textureCache->releaseTextureRead(textureRead);
        } else if (in.workerRecords != nullptr) {
            // The last workload stays in flight; its retirement releases the read.
            WorkloadQueue& queue = *in.workerRecords;
            queue.workerPending[workerIndex] = true;
            queue.workerTextureReads[workerIndex] = textureRead;
            queue.workerGpuSampled[workerIndex] = lastSampled;
            if (lastSampled) {
                queue.workerWorkloadIds[workerIndex] = workload.workloadId;
                queue.workerFrameIds[workerIndex] = frame.frameNumber;
                queue.workerPairCounts[workerIndex] = timed;
                queue.workerDrawDetail[workerIndex] = drawQueries.has_value();
                queue.workerDrawQueryCounts[workerIndex] = drawQueries ? drawQueries->nextQueryIndex : 0;
                queue.workerDrawCounts[workerIndex] = drawQueries ? drawQueries->recordCount : 0;
                queue.workerDrawTotals[workerIndex] = uint32_t(drawQueryTotal);
            }
            textureReadHeld = false;
        }
        if (statistics != nullptr) {
            statistics->prepareUs += prepareUs;
            statistics->workerWaitUs += workerWaitUs;
            statistics->commandBuildUs += commandBuildUs;
            statistics->uploadWaitUs += uploadWaitUs;
            statistics->queueSubmitUs += queueSubmitUs;
            if (frame.timestamps) {
                statistics->fenceWaitUs += fenceWaitUs;
                statistics->queryReadUs += queryReadUs;
            }
        }
        firstUploads = false;
        prepare.restart();
    }

    // Step 22.
    if (overrideOutput) {
        overrideRemoval.manager = nullptr;
        targetManager.removeOverride(request.outputTargetKey);
    }
    renderer.advanceFrame(false);

    // Step 23.
    if (frame.sampled) {
        recordFrameCounters(in, request, frame.workloadId, frame.frameNumber, frame.counts, sampledPairs);
    }
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->end();
        in.cpuTimer->log();
    }
    if (statistics != nullptr) {
        const Clock::time_point now = Clock::now();
        if (!statistics->start) {
            statistics->start = now;
        }
        statistics->workloads++;
        if (statistics->workloads >= in.profileInterval) {
            FrameSummaryValues values;
            values.elapsedUs = elapsedUs(*statistics->start, now);
            values.cpuMs = in.cpuTimer != nullptr ? in.cpuTimer->average() : 0.0;
            values.gpuMs = in.gpuTimer != nullptr ? in.gpuTimer->average() : 0.0;
            values.matchingMs = in.matchingTimer != nullptr ? in.matchingTimer->average() : 0.0;
            values.workloadMs = in.workloadTimer != nullptr ? in.workloadTimer->average() : 0.0;
            values.calls = frame.calls;
            values.rawTriVertices = frame.rawVertices;
            values.specialization =
                in.rasterShaderCache != nullptr && in.rasterShaderCache->usesRuntimeSpecialization();
            const std::string line = formatFrameSummary(*statistics, values);
            std::fputs(line.c_str(), stderr);
            statistics->resetCounts();
            statistics->start = now;
        }
    }
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->reset();
    }

    // Step 24: the worker is restored, the mutex unlocked and the scopes closed on the way out.
    return result;
}

} // namespace RE64
