#pragma once

// What one call of `WorkloadFrameRenderer::render` keeps between its steps, and the steps of its
// pass over the frame's workloads. Render thread only, inside the call (the manager mutex held).

#include "re64/frame/geometry_profile.hpp"
#include "re64/performance_draw_queries.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rhi {
class RenderQueryPool;
} // namespace rhi

namespace RE64 {

using FrameClock = std::chrono::steady_clock;

inline uint64_t elapsedMicroseconds(FrameClock::time_point from, FrameClock::time_point to) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return us > 0 ? uint64_t(us) : 0;
}

inline bool multisampled(const RenderTargetManager& manager) {
    return manager.multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1;
}

// A profiler duration and its accumulator, measured from `start` to the call of `finish`.
class FrameStopwatch {
public:
    FrameStopwatch() { restart(); }
    void restart() {
        profilerStart = PerformanceProfiler::nowNanoseconds();
        clockStart = FrameClock::now();
    }
    // Records the duration (when the profiler records) and returns its microseconds.
    uint64_t finish(PerformanceCategory category, const char* name, uint64_t workloadId, uint32_t workerIndex,
                    uint64_t third) const {
        if (PerformanceProfiler::enabled()) {
            PerformanceProfiler::recordDuration(category, name, profilerStart, PerformanceProfiler::nowNanoseconds(),
                                                workloadId, workerIndex, third);
        }
        return elapsedMicroseconds(clockStart, FrameClock::now());
    }

private:
    uint64_t profilerStart = 0;
    FrameClock::time_point clockStart;
};

// What the frame-level steps leave for the workload pass and the closing counters.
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

// One workload of the pass: what its steps hand one another.
struct WorkloadPass {
    uint32_t slot = 0;
    Workload* workload = nullptr;
    bool first = false;
    bool last = false;
    bool modernLit = false;
    bool lastSampled = false; // the sampled frame's last workload
    GeometryReadback geometry;
    bool readGeometry = false;
    uint32_t pairLimit = 0; // the pairs drawn, after the debugger's pair limit
    uint32_t callLimit = 0; // the game calls drawn, compared unsigned
    PairPreparation prep;   // the pair last prepared
    uint64_t textureRead = 0;
    bool ubershadersOnly = false;
    rhi::RenderQueryPool* timestampPool = nullptr;
    uint32_t timed = 0; // pairs that wrote their timestamps
    uint32_t recordIndex = 0;
    // The durations the interval block adds up.
    uint64_t prepareUs = 0;
    uint64_t workerWaitUs = 0;
    uint64_t commandBuildUs = 0;
    uint64_t uploadWaitUs = 0;
    uint64_t queueSubmitUs = 0;
    uint64_t fenceWaitUs = 0;
    uint64_t queryReadUs = 0;
};

struct WorkloadFrameRenderer::Call {
    WorkloadFrameRenderer& owner;
    WorkloadFrameInputs& in;
    const FrameRenderRequest& request;
    GameFrame& currentFrame;
    const FrameRenderConfiguration& configuration;
    const uint32_t workerIndex;
    FramebufferManager& fbManager;
    RenderTargetManager& targetManager;
    FramebufferRenderer& renderer;
    const ShaderLibrary& shaderLibrary;
    FrameIntervalStatistics* statistics; // null: no interval block this call
    std::unique_ptr<RenderTarget>& sharedDepth;
    const glm::vec2 configuredScale;
    RenderWorker* worker;
    DrawDetailSampling& sampling;

    FrameState frame;
    std::optional<PerformanceDrawQueryContext> drawQueries;
    uint64_t drawQueryTotal = 0;
    FrameStopwatch prepare; // the next workload's preparation
    bool firstUploads = true;
    uint64_t result = 0; // the last submission's sequence number

    Call(WorkloadFrameRenderer& owner, WorkloadFrameInputs& in, const FrameRenderRequest& request);

    // One workload, from its processors to its submission and its wait or hand-over.
    void renderWorkload(size_t index);

private:
    bool preparePass(WorkloadPass& pass, uint32_t pairIndex);
    void processVertices(WorkloadPass& pass);
    void sizeRenderTargets(WorkloadPass& pass);
    uint32_t gameCallLimit(const WorkloadPass& pass);
    void resetRecording(WorkloadPass& pass);
    void addFramebuffers(WorkloadPass& pass);
    void reportExcluded(uint32_t pairIndex, const FramebufferPair& pair, uint32_t excluded, uint32_t reason,
                        uint32_t firstExcluded) const;
    void uploadTiles(WorkloadPass& pass);
    void addFirstUploads();
    void recordCommandList(WorkloadPass& pass);
    void recordPair(WorkloadPass& pass, uint32_t pairIndex);
    void recordSampledPair(const WorkloadPass& pass, uint32_t pairIndex, const RasterWorkStats& statsBefore);
    uint64_t submit(WorkloadPass& pass);
    void waitForNonFinal(WorkloadPass& pass);
    void handOverLast(WorkloadPass& pass);
    void addPassStatistics(const WorkloadPass& pass) const;
};

} // namespace RE64
