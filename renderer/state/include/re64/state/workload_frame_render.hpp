#pragma once

// Turns one game frame into GPU work on the render thread: the processors, the sizing of every
// framebuffer pair's render targets, RAM and differently typed contents brought into them, the
// framebuffer renderer's recording per pair, one command list and one submission per workload. The
// workload queue owns the objects used here and hands them over in `WorkloadFrameInputs`; the
// renderer keeps only what frame rendering alone changes (the sampled pair records, the capture
// cap).
//
// Lock order: the shared resources' manager mutex (held for the whole call), the worker-submit
// mutex (per workload, while its list is built and submitted), the cursor mutex (briefly, for the
// slot's last submission). Render thread only; nothing here is shared with another thread except
// through those mutexes.

#include "re64/frame/framebuffer_pair.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/performance_event_names.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/state/workload_queue.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <string>

namespace rhi {
class RenderCommandSemaphore;
class RenderQueryPool;
} // namespace rhi

namespace RE64 {

class BufferUploader;
class FramebufferChangePool;
class FramebufferManager;
class GeometryDepthPool;
struct FramebufferStorage;
class LookAtProcessor;
class NativeTarget;
class ProfilingTimer;
class ProjectionProcessor;
class RasterShaderCache;
class RenderWorker;
class RSPProcessor;
class ShaderLibrary;
class TextureCacheAccess;
class TileProcessor;
class TransformProcessor;
class VertexProcessor;
struct SharedQueueResources;
struct Workload;

// The configuration a frame is drawn with.
using FrameRenderConfiguration = WorkloadQueue::WorkloadConfiguration;

// One call's parameters.
struct FrameRenderRequest {
    static constexpr uint32_t WorkerCount = 12;

    GameFrame* currentFrame = nullptr;
    const GameFrame* previousFrame = nullptr;
    FrameRenderConfiguration configuration;
    int32_t debuggerPairIndex = -1;     // negative: every pair
    int32_t debuggerGameCallIndex = -1; // negative: every call
    float currentWeight = 1.0f;
    float previousWeight = 0.0f;
    float frameDelta = 0.0f;
    RenderTargetKey outputTargetKey;
    int32_t outputPairIndex = -1;
    RenderTarget* outputTarget = nullptr; // null for a frame as the game drew it
    uint32_t targetModifier = 0;
    bool matchUploads = false;
    bool drawUploads = false;
    bool interpolateTiles = false;
    bool interpolateLookAts = false;
    uint32_t workerIndex = 0; // 0..11
    rhi::RenderCommandSemaphore* waitSemaphore = nullptr;
    rhi::RenderCommandSemaphore* signalSemaphore = nullptr;
};

// The interval block of RE64_PROFILE_INTERVAL; the render-thread loop and retirement add to it too.
struct FrameIntervalStatistics {
    uint64_t workloads = 0;
    uint64_t managerWaitUs = 0;
    uint64_t prepareUs = 0;
    uint64_t workerWaitUs = 0;
    uint64_t commandBuildUs = 0;
    uint64_t uploadWaitUs = 0;
    uint64_t queueSubmitUs = 0;
    uint64_t fenceWaitUs = 0;
    uint64_t queryReadUs = 0;
    uint64_t logical = 0;
    uint64_t interpolationEligible = 0;
    uint64_t interpolationRequested = 0;
    uint64_t interpolationRendered = 0;
    uint64_t missingTargets = 0;
    std::optional<std::chrono::steady_clock::time_point> start; // taken at the interval's first call

    void resetCounts();
};

// The statistics and extents of one timed pair of a sampled frame's last workload.
struct SampledPairRecord {
    bool valid = false;
    uint32_t sourceIndex = 0;
    uint64_t targetPixels = 0;
    uint64_t gameCalls = 0;
    RasterWorkStats stats;
    uint32_t nativeWidth = 0;
    uint32_t nativeDrawHeight = 0;
    uint32_t trackedHeight = 0;
    uint32_t requestedWidth = 0;
    uint32_t requestedHeight = 0;
    uint32_t allocatedWidth = 0;
    uint32_t allocatedHeight = 0;
    uint32_t viWidth = 0;
    uint32_t viHeight = 0;
    FixedRect draw;
    FixedRect scissor;
    uint32_t colorAddress = 0;
    bool earlyPresentCandidate = false;
    bool interpolationTarget = false;
    glm::vec2 resolutionScale{1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignment = 0;
};

// What a sampled frame's last workload counted for the frame counters.
struct SampledFrameCounts {
    uint64_t sampledGameCalls = 0;
    uint64_t sampledPairs = 0;
    uint64_t sampledRawVertices = 0;
    uint64_t sampledModernCalls = 0;
    uint64_t renderedPairs = 0;
    uint64_t renderedGameCalls = 0;
    uint64_t targetPixelWork = 0;
    uint64_t maxTargetPixels = 0;
    RasterWorkStats rasterStats;
    TextureTileUsage tileUsage;
};

// The queue's objects a frame uses; none owned.
struct WorkloadFrameInputs {
    WorkloadRecords workloads;
    RenderWorker** currentWorker = nullptr; // replaced for the call, restored at its end
    std::array<RenderWorker*, FrameRenderRequest::WorkerCount> interpolationWorkers{};
    std::array<NativeTarget*, FrameRenderRequest::WorkerCount> nativeTargets{};
    // Null entries: timestamps off.
    std::array<rhi::RenderQueryPool*, FrameRenderRequest::WorkerCount> timestampPools{};
    // Per-draw GPU timing of sampled frames: on when drawDetail, every drawDetailInterval frames,
    // into the worker's pool of DrawQueryCapacity queries and its DrawQueryCapacity records
    // (drawRecords holds them worker after worker).
    bool drawDetail = false;
    uint64_t drawDetailInterval = 0;
    std::array<rhi::RenderQueryPool*, FrameRenderRequest::WorkerCount> drawQueryPools{};
    PerformanceDrawQueryRecord* drawRecords = nullptr;
    DrawDetailSampling* drawDetailSampling = nullptr; // null: the renderer's own
    // What a worker's last workload leaves for its retirement (the queue's per-worker records);
    // optional.
    WorkloadQueue* workerRecords = nullptr;
    BufferUploader* drawUploader = nullptr;
    BufferUploader* matchUploader = nullptr;
    BufferUploader* tileUploader = nullptr;
    SharedQueueResources* sharedResources = nullptr;
    FramebufferManager* framebufferManager = nullptr;   // the enhanced manager (managerMutex)
    RenderTargetManager* renderTargetManager = nullptr; // the enhanced manager (managerMutex)
    RasterShaderCache* rasterShaderCache = nullptr;
    TextureCacheAccess* textureCache = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::mutex* workerSubmitMutex = nullptr;
    std::mutex* cursorMutex = nullptr;
    std::array<WorkloadQueue::SlotSubmission, WorkloadQueue::WorkloadCount>* slotSubmissions = nullptr; // cursorMutex
    FramebufferRenderer* framebufferRenderer = nullptr;
    RenderFramebufferManager* renderFramebufferManager = nullptr;
    TileProcessor* tileProcessor = nullptr;
    LookAtProcessor* lookAtProcessor = nullptr;
    TransformProcessor* transformProcessor = nullptr;
    ProjectionProcessor* projectionProcessor = nullptr;
    RSPProcessor* rspProcessor = nullptr;
    VertexProcessor* vertexProcessor = nullptr;
    FramebufferChangePool* changePool = nullptr;
    std::unique_ptr<RenderTarget>* sharedDepthTarget = nullptr; // made on first need
    // Where captured workloads' depth images come from; null: none are taken.
    GeometryDepthPool* geometryDepthPool = nullptr;
    // The inspector's toggles; null reads as off.
    const std::atomic<bool>* ubershadersVisible = nullptr;
    const std::atomic<bool>* ubershadersOnly = nullptr;
    // Optional; null timers are not kept.
    ProfilingTimer* cpuTimer = nullptr;
    ProfilingTimer* gpuTimer = nullptr;
    ProfilingTimer* matchingTimer = nullptr;
    ProfilingTimer* workloadTimer = nullptr;
    uint64_t* profilerFrameCounter = nullptr;
    uint64_t profileInterval = 0;
    FrameIntervalStatistics* statistics = nullptr;
    // Retires the worker's previous frame (waits for it and reads its deferred GPU timings) and
    // resets its GPU frame record; reads a non-final workload's timestamps back. Optional.
    std::function<void(uint32_t workerIndex)> retireWorker;
    std::function<void(uint32_t workerIndex, bool sampled, uint64_t frameNumber, uint64_t frameWorkloadId,
                       uint64_t partWorkloadId)>
        readWorkloadTimestamps;
};

// RE64_CAPTURE_DRAW_COUNT: the cap, or none when unset. A bad value (or a missing
// RE64_CAPTURE_FRAME_PREFIX) gives the error text and no cap.
struct CaptureDrawCount {
    std::optional<uint32_t> cap;
    std::string error;
};
CaptureDrawCount parseCaptureDrawCount(const char* count, const char* prefix);

// The result of the preparation step for one pair.
struct PairPreparation {
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    uint32_t nativeWidth = 0;
    uint32_t drawBottom = 0;
    uint32_t extentHeight = 0;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    uint32_t misalignment = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    glm::vec2 resolutionScale{1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    RenderFramebufferKey key;
};

// The framebuffer-pair extent: the draw colour area with the viewport area merged in when set.
FixedRect pairExtent(const FramebufferPair& pair);

// Recomputes `out` for pair `pair` of `workload`; false when the pair is skipped (empty extent).
bool preparePair(const Workload& workload, const FramebufferPair& pair, const FrameRenderConfiguration& configuration,
                 FramebufferManager& framebufferManager, RenderTargetManager& renderTargetManager,
                 const RenderTarget* outputTarget, uint32_t targetModifier, PairPreparation& out);

class WorkloadFrameRenderer {
public:
    static constexpr uint32_t SampledPairCount = 4;
    static constexpr uint32_t TimestampCount = 15;
    static constexpr uint32_t DrawQueryCapacity = 1024;
    static constexpr uint32_t DrawQueryWindow = 512; // game calls per sampled window

    WorkloadFrameRenderer() = default;
    WorkloadFrameRenderer(const WorkloadFrameRenderer&) = delete;
    WorkloadFrameRenderer& operator=(const WorkloadFrameRenderer&) = delete;

    // The sequence number of the frame's last submission, 0 when the frame has no workloads. Throws
    // what the called parts throw; the manager mutex is released and the worker restored then.
    uint64_t render(WorkloadFrameInputs& inputs, const FrameRenderRequest& request);

    std::array<SampledPairRecord, SampledPairCount> sampledPairs;
    // The interval block, when the queue keeps none of its own.
    FrameIntervalStatistics statistics;
    // Draw-detail sampling when the inputs bring none of their own.
    DrawDetailSampling drawDetailSampling;

private:
    // One call's state and its steps over the frame's workloads.
    struct Call;
    // RE64_CAPTURE_DRAW_COUNT, read at the first game-call limit.
    bool captureRead = false;
    std::optional<uint32_t> captureDrawCount;
    uint32_t captureLimit();
};

// The counter names of the four sampled pair records, record-major: 21 statistics and 24 extents,
// as the profiler lists them (the statistics follow the frame's own 22 counters there).
inline constexpr std::span<const PerformanceEventNames::Name, 84> SampledPairCounterNames{
    PerformanceEventNames::SampledRendererFrameCounters.data() + 22, 84};
inline constexpr const auto& SampledPairExtentNames = PerformanceEventNames::SampledRendererPairExtentCounters;
static_assert(SampledPairCounterNames.front() == "Renderer.Pair0.Valid" &&
              SampledPairCounterNames.back() == "Renderer.Pair3.VertexTestDispatches");

// What loading a pair's contents did to its depth framebuffer, for the write tracking.
struct PairContents {
    bool depthRowsLoaded = false;   // RAM rows went into the depth target
    bool depthLastWasColor = false; // the depth image was last written as a colour image
};
// Pair recording's colour and depth contents: a changed layout clears the target, a last write of
// the other kind is converted into it, and the rows not loaded yet come from the RAM snapshot.
PairContents loadPairContents(RenderWorker* worker, const PairPreparation& prep, const FramebufferPair& pair,
                              uint32_t pairIndex, const FramebufferStorage& storage, NativeTarget& native,
                              FramebufferChangePool& pool, RenderTargetManager& targetManager,
                              const ShaderLibrary& shaderLibrary);
// Merges what the pair drew, at its scale, into its framebuffers' last-write records.
void trackPairWrites(const PairPreparation& prep, const FramebufferPair& pair, const PairContents& contents,
                     uint64_t writeTimestamp);

// The raster work between two readings of the statistics.
RasterWorkStats difference(const RasterWorkStats& after, const RasterWorkStats& before);
// Records a sampled frame's counters, then the four pair records' (Renderer.Pair0. to Pair3.).
void recordFrameCounters(const WorkloadFrameInputs& in, const FrameRenderRequest& request, uint64_t workloadId,
                         uint64_t frameNumber, const SampledFrameCounts& counts,
                         const std::array<SampledPairRecord, WorkloadFrameRenderer::SampledPairCount>& pairs);

// The RE64_PROFILE renderer line for the interval that just closed.
struct FrameSummaryValues {
    uint64_t elapsedUs = 0;
    double cpuMs = 0.0;
    double gpuMs = 0.0;
    double matchingMs = 0.0;
    double workloadMs = 0.0;
    uint64_t calls = 0;
    uint64_t rawTriVertices = 0;
    bool specialization = false;
};
std::string formatFrameSummary(const FrameIntervalStatistics& statistics, const FrameSummaryValues& values);

// Frame rendering over a set-up queue's own objects: its workloads, workers, native targets,
// query pools, uploaders, shared resources, renderer, processors and timers. The loop and
// retirement counts of the queue's statistics travel through `renderer`'s interval block.
uint64_t renderQueueFrame(WorkloadQueue& queue, WorkloadFrameRenderer& renderer, const FrameRenderRequest& request);

} // namespace RE64
