#pragma once

// The ring of four workloads between the graphics thread (which fills the slot at the write cursor)
// and the render thread (which draws the slots handed over to it), with everything the render side
// keeps: the retained interpolation sources, the idle clock, the twelve interpolation workers and
// their per-frame records, the render thread's own renderer and processors, timers and traces.
//
// The waits stay virtual: the frame state only relies on them, and tests answer them with doubles.
//
// The write slot belongs to the graphics thread until the full sync advances the write cursor, and
// to the render thread afterwards; the cursors order the two, so the slots are not locked.

#include "re64/frame/game_frame.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/passes/look_at_processor.hpp"
#include "re64/performance_draw_queries.hpp"
#include "re64/frame/profiler_gpu.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/passes/tile_processor.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload.hpp"
#include "re64/frame/workload_pacing.hpp"
#include "re64/frame/workload_traces.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rhi {
class RenderCommandSemaphore;
class RenderDevice;
class RenderQueryPool;
} // namespace rhi

namespace RE64 {

class BufferUploader;
class FramebufferRenderer;
class GeometryDepthPool;
class NativeTarget;
class PresentQueue;
class RasterShaderCache;
class RenderTarget;
class RenderWorker;
class RSPProcessor;
class ShaderLibrary;
class TextureCacheAccess;
class VertexProcessor;
class WorkloadFrameRenderer;
struct FrameRenderRequest;
struct SharedQueueResources;

// Draw-detail sampling carried from frame to frame: the next frame number sampled, the rotating
// window's cursor and the draw-query count of the last sampled frame (which sizes the rotation).
struct DrawDetailSampling {
    uint64_t nextFrame = 0;
    uint64_t windowCursor = 0;
    uint64_t lastQueryCount = 0;
};

class WorkloadQueue {
public:
    static constexpr int32_t WorkloadCount = 4;
    // The ring slots and the two retained interpolation sources after them.
    static constexpr uint32_t StoredWorkloadCount = 6;
    static constexpr uint32_t InterpolationWorkerCount = 12;
    // 0 start, 1 end of setup, three per timed pair for four pairs, 14 end.
    static constexpr uint32_t WorkerTimestampCount = 15;
    static constexpr uint32_t WorkerDrawQueryCount = 1024;
    static constexpr uint32_t WorkerDrawRecordCount = 1024;
    static constexpr uint32_t IdleQueryCount = 2;
    static constexpr uint32_t TimerSampleCount = 120;
    static constexpr uint64_t DefaultDrawDetailInterval = 512;

    // What set-up copies from the application; none of it is owned.
    struct External {
        rhi::RenderDevice* device = nullptr;
        RenderWorker* workloadWorker = nullptr; // "Workload Graphics"
        RenderWorker* presentWorker = nullptr;  // "Present Graphics"
        BufferUploader* drawUploader = nullptr;
        BufferUploader* matchUploader = nullptr;
        BufferUploader* tileUploader = nullptr;
        PresentQueue* presentQueue = nullptr;
        SharedQueueResources* sharedResources = nullptr;
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureCacheAccess* textureCache = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    };

    // What the render thread derives from the configurations for one workload.
    struct WorkloadConfiguration {
        std::array<float, 2> resolutionScale{1.0f, 1.0f}; // x: aspect extension × multiplier; y: multiplier
        uint32_t downsampleMultiplier = 1;
        bool modernLighting = false;
        float sourceAspectRatio = 1.0f;
        float targetAspectRatio = 1.0f;
        float aspectExtension = 1.0f;
        float extAspectPercentage = 1.0f;
        uint32_t targetRate = 0; // 0: the game's own rate
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
    };

    // The last GPU submission that read a ring slot's workload; both zero when none.
    struct SlotSubmission {
        RenderWorker* worker = nullptr;
        uint64_t submissionId = 0;
    };

    // The GPU frame span of one worker: the parts (workloads) of one frame-rendering call joined.
    using WorkerGpuFrame = GpuFrameSpan;

    // Counted only while the profile interval is set; reported and reset by frame rendering.
    struct Statistics {
        uint64_t workloads = 0;
        uint64_t generatedWorkloads = 0;
        uint64_t requestedDisplayFrames = 0;
        uint64_t renderedDisplayFrames = 0;
        uint64_t workloadsWithoutPresentTarget = 0;
        uint64_t fenceWaitUs = 0;
        uint64_t queryReadUs = 0;
    };

    // Builds every member in the initial state of `reset`; no thread runs yet.
    WorkloadQueue();
    virtual ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Once, by the application: copies `external`, reads the trace and profiling switches, makes the
    // idle worker, the twelve interpolation workers, the renderer and the processors, then starts
    // "RE64 Workload" and "RE64 Idle". Throws std::invalid_argument when the device, the two
    // graphics workers, the present queue or the shared resources are missing, and
    // std::logic_error when called a second time.
    void setup(const External& external);

    // Only while stopped: resets all six workloads, the frame indices (1, 0), the slot submissions,
    // the cursors (0, 0, 3) and both ids.
    void reset();

    // Blocks while the ring has no free slot and the queue runs, then until the GPU work last
    // recorded for the write slot is done. False once the queue has stopped. The id names the
    // workload that will fill the slot, for traces.
    virtual bool waitForWorkloadSlot(uint64_t workloadId);
    // Returns once the render thread has finished the workload with this id, or the queue stopped.
    virtual void waitForWorkloadId(uint64_t workloadId);
    // Returns once the render thread is between workloads.
    virtual void waitForIdle();
    // Makes the render thread draw the previous write slot again (the debugger's paused frames); the
    // graphics thread calls it only once the render thread is idle.
    virtual void repeatLastWorkload();

    // Hands the write slot to the render thread and moves the write cursor to the next slot. Once
    // the queue was asked to stop the cursor stays: nobody would take the slot.
    virtual void advanceToNextWorkload();
    // The workload-source trace and its common clock (0 while the trace is off).
    virtual bool sourceTraceEnabled() const { return traces.sourceEnabled(); }
    virtual uint64_t diagnosticSourceTimestampNanoseconds() const { return traces.diagnosticSourceTimestampNanoseconds(); }

    // Any thread: clears `running` and wakes every wait of the render side (the ring, the finished
    // ids, the idle clock and the output slots), so that each returns without blocking again.
    void requestShutdown();
    // Joins the render thread, then the idle clock; prints the enabled traces when either was still
    // held. Nothing when both are gone.
    void waitForShutdown();

    // Render thread: waits for a handed-over slot while the queue runs and takes it (the thread
    // cursor moves on). -1 once the queue stopped. Stamps the dequeue time while the source trace is on.
    int32_t threadTakeWorkload(uint64_t* consumerDequeue = nullptr);
    // Render thread: the oldest unfinished slot was finished; the producer may reuse it.
    void threadAdvanceBarrier();
    // Render thread: releases the callers of waitForWorkloadId up to this id.
    void threadAdvanceWorkloadId(uint64_t workloadId);

    // The interpolation output slot a game-frame workload fills, and whether it changed slots.
    struct OutputSlotChoice {
        int32_t slot = -1; // -1: the queue stopped while waiting, the workload is given up
        bool switched = false;
    };
    // What the render thread knows of a game-frame workload when it picks its output slot.
    struct OutputSlotRequest {
        uint64_t workloadId = 0;
        uint64_t presentId = 0;
        uint32_t viRate = 0;
        uint32_t displayFrames = 0;
        bool generating = false;
        bool cpuFramebufferFrame = false;
    };
    // Render thread: stores the VI rate for the present side, then picks the output slot. A new
    // present takes the other slot once the present side has let go of it; a further workload for
    // the same present keeps its slot once the present side took every frame it started taking.
    // Either way the slot's counts restart for this workload's frames.
    OutputSlotChoice threadSelectOutputSlot(const OutputSlotRequest& request);

    // The render side's share of a renderer state: its framebuffer renderer's frame counter, and
    // the resets a restore makes there (its GPU framebuffers destroyed before the render targets
    // they bind are replaced, the frame-interpolation history emptied, the framebuffer renderer's
    // per-frame lists forgotten). Without a render side the counter is kept here and there is
    // nothing to reset.
    virtual uint32_t framebufferRendererFrameCounter() const { return frameCounterWithoutRenderSide; }
    virtual void setFramebufferRendererFrameCounter(uint32_t value) noexcept { frameCounterWithoutRenderSide = value; }
    virtual void destroyRenderFramebuffers() noexcept;
    virtual void resetInterpolationHistory() noexcept {}
    virtual void resetFramebufferRendererFrame() noexcept;

    // The slot before the write cursor.
    int32_t previousWriteCursor() const { return (writeCursor + WorkloadCount - 1) % WorkloadCount; }

    Workload& writeWorkload() { return workloads[static_cast<size_t>(writeCursor)]; }

    // Set-up of the idle clock and the interpolation workers, with `external` and `profileInterval`
    // set: draw-detail settings, the idle worker and its pool, the twelve workers and their pools,
    // and the queue order (stored in the shared resources and printed). Throws std::invalid_argument
    // without a device, the two graphics workers or the shared resources.
    void setupInterpolationWorkers();
    // RE64_PROFILE_DRAW_DETAIL_INTERVAL: decimal digits only, 1..1000000; anything else 512.
    static uint64_t drawDetailIntervalFrom(const char* text);
    // The next interpolation worker, round-robin.
    uint32_t nextInterpolationWorker();

    // Starts "RE64 Idle" (set-up, after the render thread, with `running` set).
    void startIdleThread();
    // Clears `running`, wakes the idle clock and joins it; it prints its counters as it leaves.
    void stopIdleThread();
    // Body of "RE64 Idle".
    void idleThreadLoop();

    // Waits for the worker's frame, finishes its geometry read-back, reports its GPU timing and
    // releases its texture read; nothing when the worker has no frame pending. The render thread, or whoever holds it still.
    void retireInterpolationWorker(uint32_t worker);
    void retireInterpolationWorkers();
    // After the sample count changed and everything drained: retires the workers and drops every
    // object that depends on the sample count.
    void updateMultisampling();
    // Frame rendering, after waiting for a non-final workload of a frame on `worker`: reads its
    // timestamps, joins it to the worker's span when the frame is sampled and feeds the GPU timer.
    void readNonFinalPartTimestamps(uint32_t worker, bool sampled, uint64_t frameNumber, uint64_t frameWorkloadId,
                                    uint64_t partWorkloadId);

    // Render thread, once per workload before rendering it: derives `configuration` from the shared
    // configurations and the VI size and applies the changes that rebuild GPU objects. False when the
    // queue stopped while it waited for the output slots (the workload is then given up).
    bool threadConfigurationUpdate(std::array<uint32_t, 2> viSize, WorkloadConfiguration& configuration);
    // Render thread, once per finished workload: marks a changed user configuration as applied.
    void threadConfigurationValidate();

    // Render thread, once per display frame: draws the request's game frame on interpolation worker
    // `workerIndex` with this queue's objects and submits it. Returns the sequence number of the
    // frame's last submission, 0 when the frame has no workloads. Virtual so that tests can drive
    // the render loop without drawing.
    virtual uint64_t threadRenderFrame(const FrameRenderRequest& request);

    // Body of "RE64 Workload": takes the handed-over workloads in ring order until the queue stops,
    // then retires the interpolation workers.
    void renderThreadLoop();
    // Starts "RE64 Workload" on renderThreadLoop with `running` set; for set-up, and for tests that
    // give the queue its external objects by hand.
    void startRenderThread();

    // What the present-target search found among a game-frame workload's framebuffer pairs.
    struct PresentTarget {
        RenderTargetKey key; // empty when none was chosen
        int32_t pairIndex = -1;
        uint32_t candidates = 0;   // early-present candidates looked up before the choice
        uint32_t framebuffers = 0; // of those, the ones the enhanced manager holds
        uint32_t enabled = 0;      // 1 when the chosen one is the framebuffer the VI showed
    };
    // Render thread: records the workload's early-present colour images in the shared list, and
    // picks as target the last early-present candidate whose framebuffer the VI showed.
    PresentTarget threadFindPresentTarget(const Workload& workload);

    // 1. Copied by set-up; read-only afterwards.
    External external;
    // 2. Ring slots 0..3, then the two retained interpolation sources.
    std::array<Workload, StoredWorkloadCount> workloads;
    // 3. cursorMutex.
    std::array<SlotSubmission, WorkloadCount> slotSubmissions{};
    // 4. cursorMutex; writeCursor is also read without it by the graphics thread, which alone writes it.
    int32_t threadCursor = 0;
    int32_t writeCursor = 0;
    int32_t barrierCursor = WorkloadCount - 1;
    // 5.
    std::mutex cursorMutex;
    std::condition_variable cursorCondition; // cursorMutex
    // 6. workloadIdMutex / the render thread.
    uint64_t lastFinishedWorkloadId = 0; // workloadIdMutex
    uint64_t outputSlotPresentId = 0;    // render thread only
    // 7.
    std::mutex workloadIdMutex;
    std::condition_variable workloadIdCondition; // workloadIdMutex
    // 8. Started by set-up, joined at shutdown.
    std::thread renderThread;
    std::thread idleThread;
    // 9.
    bool idleWorkActive = false; // idleMutex
    std::atomic<bool> interpolationBatchActive{false};
    std::mutex idleMutex;
    std::condition_variable idleCondition; // idleMutex
    // Held by frame rendering while it builds and submits one workload's command list.
    std::mutex workerSubmitMutex;
    // 10. Made by set-up; the per-worker records are touched only by the render thread, or by another
    // thread while the render thread is held still.
    // Passes of the idle clock's loop so far (atomic); read by diagnostics and tests.
    std::atomic<uint64_t> idleIterations{0};
    std::unique_ptr<RenderWorker> idleWorker;
    RenderWorker* idleObservedWorker = nullptr;
    std::unique_ptr<rhi::RenderQueryPool> idleQueryPool;
    std::array<std::unique_ptr<RenderWorker>, InterpolationWorkerCount> interpolationWorkers;
    std::array<std::unique_ptr<NativeTarget>, InterpolationWorkerCount> nativeTargets;
    std::array<std::unique_ptr<rhi::RenderQueryPool>, InterpolationWorkerCount> workerTimestampPools;
    std::array<std::unique_ptr<rhi::RenderQueryPool>, InterpolationWorkerCount> workerDrawQueryPools;
    // WorkerDrawRecordCount records per worker, worker after worker.
    std::vector<PerformanceDrawQueryRecord> workerDrawRecords;
    std::array<bool, InterpolationWorkerCount> workerPending{};
    std::array<uint64_t, InterpolationWorkerCount> workerTextureReads{};
    std::array<bool, InterpolationWorkerCount> workerGpuSampled{};
    std::array<WorkerGpuFrame, InterpolationWorkerCount> workerGpuFrames{};
    std::array<uint64_t, InterpolationWorkerCount> workerWorkloadIds{};
    std::array<uint64_t, InterpolationWorkerCount> workerFrameIds{};
    std::array<uint32_t, InterpolationWorkerCount> workerPairCounts{};
    std::array<bool, InterpolationWorkerCount> workerDrawDetail{};
    std::array<uint32_t, InterpolationWorkerCount> workerDrawQueryCounts{};
    std::array<uint32_t, InterpolationWorkerCount> workerDrawCounts{};
    std::array<uint32_t, InterpolationWorkerCount> workerDrawTotals{};
    // The geometry read-back of each worker's last workload, finished when the worker is retired.
    std::array<GeometryReadback, InterpolationWorkerCount> workerGeometry;
    uint32_t interpolationWorkerCursor = 0;
    // 11. Render thread.
    uint64_t sampledFrameCounter = 0;
    bool drawDetail = false;
    uint64_t drawDetailInterval = DefaultDrawDetailInterval;
    DrawDetailSampling drawDetailSampling;
    // Frames rendered while the profiler records; their frame numbers.
    uint64_t profilerFrameCounter = 0;
    // 12. Held by the render thread for a whole workload.
    std::mutex workMutex;
    // 13.
    std::atomic<bool> running{false};
    // Set once by requestShutdown; a stopped queue no longer hands slots over.
    std::atomic<bool> shutdownRequested{false};
    std::atomic<bool> ubershadersVisible{false};
    std::atomic<bool> ubershadersOnly{false};
    // 14. The render thread's own renderer and processors; the two that need the device, and the
    // renderer, are made by set-up.
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    RenderFramebufferManager framebufferManager;
    TileProcessor tileProcessor;
    LookAtProcessor lookAtProcessor;
    TransformProcessor transformProcessor;
    ProjectionProcessor projectionProcessor;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<VertexProcessor> vertexProcessor;
    std::unique_ptr<RenderTarget> sharedDepthTarget; // made by frame rendering on first need
    // Made by set-up when geometry coverage and the geometry GPU stage are both on; destroyed after
    // the read-backs that hold its storages.
    std::unique_ptr<GeometryDepthPool> geometryDepthPool;
    FramebufferChangePool framebufferChangePool;
    // What frame rendering keeps between frames; made by the constructor.
    std::unique_ptr<WorkloadFrameRenderer> frameRenderer;
    // The worker the render thread records on: an interpolation worker for the length of one frame
    // rendering, restored afterwards. Render thread only.
    RenderWorker* currentWorker = nullptr;
    // 15. Render thread.
    ProfilingTimer cpuTimer{TimerSampleCount};
    ProfilingTimer gpuTimer{TimerSampleCount};
    ProfilingTimer matchingTimer{TimerSampleCount};
    ProfilingTimer workloadTimer{TimerSampleCount};
    Statistics statistics;
    // 16. RE64_PROFILE_INTERVAL when valid, else 0.
    uint64_t profileInterval = 0;
    // RE64_PROFILE_INTERVAL: the interval when valid (rhi's rule), else 0.
    static uint64_t profileIntervalFrom(const char* text);
    // 17. Written by the render thread, printed after it was joined.
    WorkloadTraces traces;
    // 18. Entries 0 and 1 alternate while frames are matched; entry 2 is the unmatched frame.
    std::array<GameFrame, 3> gameFrames;
    uint32_t previousFrameIndex = 1; // render thread
    uint32_t currentFrameIndex = 0;  // render thread
    // 19. The render thread's frame pacing and configuration, kept from workload to workload.
    WorkloadPacing pacing;
    WorkloadConfiguration loopConfiguration;
    // The output targets and semaphores that the shared resources' per-slot lists point at, entry
    // for entry; outputMutex, like the lists. When a reset empties a shared list, the entries it
    // dropped are freed here the next time that slot grows.
    std::array<std::vector<std::unique_ptr<RenderTarget>>, 2> ownedOutputTargets;
    std::array<std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>>, 2> ownedReadySemaphores;
    std::array<std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>>, 2> ownedSuccessorSemaphores;

private:
    struct LoopWorkload;
    // One taken workload from the wait for its present to its release (steps after the take).
    void threadProcessWorkload(int32_t slot, LoopWorkload& loop);
    // Grows the output slot's targets and semaphores for `displayFrames` generated frames.
    void threadGrowOutputSlot(uint32_t slot, uint32_t displayFrames, const RenderTargetKey& key);
    // Renders the batch's display frames and publishes the generated ones; false when the queue
    // stopped in one of its waits.
    bool threadRenderDisplayFrames(LoopWorkload& loop);

    // The frame counter a queue without a render side keeps for renderer states.
    uint32_t frameCounterWithoutRenderSide = 0;
    // The GPU events and counters of a retired sampled frame whose timestamps `ts` read valid.
    void reportSampledFrame(uint32_t worker, const uint64_t* ts, double durationMs);
    // The per-draw counters of a sampled frame that recorded draw detail.
    void reportDrawDetail(uint32_t worker);
};

} // namespace RE64
