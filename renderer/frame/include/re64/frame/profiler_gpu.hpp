#pragma once

// GPU timing of rendered frames without stalling for it: the check every query read-back passes
// before its values are used, the span that joins the workloads of one frame into one GPU frame,
// and the clock pairs that let the profiler place GPU timestamps on its own time line. Everything
// here ends in profiler events; nothing changes what is rendered, and nothing throws.

#include "re64/performance_profiler.hpp"
#include "rhi/render_interface.hpp"

#include <atomic>
#include <cstdint>

namespace RE64 {

class RenderWorker;

// The GPU frame span of one interpolation worker: the parts (workloads) of one frame-rendering call.
struct GpuFrameSpan {
    uint64_t frameStart = 0; // query 0 of the first part
    uint64_t frameEnd = 0;   // query 14 of the latest part joined
    uint32_t partCount = 0;
    bool orderValid = true; // false once a part came out of order or a sampled read failed

    // Joins a part whose query 0 holds `start` and query 14 `end`. A part that does not follow the
    // span ends it, reported once per part as "Recorder.GPUQueryTimestampOrderInvalid" with the
    // frame's workload id; false then.
    bool join(uint64_t start, uint64_t end, uint64_t workloadId);
};

class ProfilerGpuQueries {
public:
    // The identity of the next query-order failure; never reused in the process.
    static uint64_t nextFailureIdentity() { return next().fetch_add(1); }

    // True when `count` values from `first` of the pool's last read may be used: the read covered
    // them and they do not run backwards (every consecutive pair, or only the begin/end pairs
    // (first, first + 1), (first + 2, first + 3), ... without `everyQuery`). `owner` only labels
    // the events. Call after the pool's queryResults for the range.
    template <typename Pool>
    static bool validRead(const Pool* pool, uint32_t first, uint32_t count, uint64_t owner, bool everyQuery) {
        const uint64_t* values = nullptr;
        const bool covered = count != 0 && pool != nullptr && pool->queryResultsIndex <= first &&
                             uint64_t(pool->queryResultsIndex) + pool->queryResultsCount >= uint64_t(first) + count;
        if (covered) {
            values = pool->getResults();
        }
        if (values == nullptr) {
            PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "Recorder.GPUQueryReadUnavailable",
                                                       owner, first, count);
            return false;
        }
        if (count == 1) {
            return true;
        }
        const uint32_t step = everyQuery ? 1 : 2;
        for (uint32_t i = 1; i < count; i += step) {
            const uint64_t before = values[first + i - 1];
            const uint64_t after = values[first + i];
            if (after < before) {
                reportOrderFailure(owner, first + i - 1, first + i, before, after);
                return false;
            }
        }
        return true;
    }

private:
    static std::atomic<uint64_t>& next();
    static void reportOrderFailure(uint64_t owner, uint32_t beforeQuery, uint32_t afterQuery, uint64_t before,
                                   uint64_t after);
};

class ProfilerGpuClocks {
public:
    // Why no clock pair was recorded.
    enum Reason : uint64_t {
        NoCalibration = 0,
        HostClock = 1,
        Inconsistent = 2,
    };

    // For a retired sampled frame: names the worker's native queue for the frame and records one
    // GPU/host clock pair from its queue's calibration, or why there is none. Nothing without a
    // worker, a queue or GPU instrumentation.
    static void recordFrame(RenderWorker* worker, uint64_t frameId, uint64_t workloadId);
    // The same for a queue and its native queue id.
    static void recordQueueFrame(rhi::RenderCommandQueue* queue, uint64_t nativeQueueId, uint64_t frameId,
                                 uint64_t workloadId);
};

} // namespace RE64
