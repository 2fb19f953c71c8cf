#include "re64/frame/profiler_gpu.hpp"

#include "re64/gpu/render_worker.hpp"

#include <cmath>
#include <ctime>
#include <limits>

namespace RE64 {

namespace {

constexpr uint64_t NanosecondsPerSecond = 1000000000ull;
// Readings farther apart than a minute do not describe the same moment.
constexpr uint64_t MaxCalibrationDistance = 60ull * NanosecondsPerSecond;
constexpr uint64_t Saturated = std::numeric_limits<uint64_t>::max();
constexpr uint32_t MonotonicDomain = 2;

std::atomic<bool> calibrationDeclared{false};
std::atomic<uint64_t> nextClockPair{0};

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > Saturated - b ? Saturated : a + b; }

} // namespace

bool GpuFrameSpan::join(uint64_t start, uint64_t end, uint64_t workloadId) {
    const bool follows = partCount == 0 || (start >= frameEnd && partCount != 0xFFFFFFFFu);
    if (orderValid && end >= start && follows) {
        if (partCount == 0) {
            frameStart = start;
        }
        frameEnd = end;
        partCount++;
        return true;
    }
    orderValid = false;
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "Recorder.GPUQueryTimestampOrderInvalid",
                                               workloadId, 0, 0);
    return false;
}

std::atomic<uint64_t>& ProfilerGpuQueries::next() {
    static std::atomic<uint64_t> identity{0};
    return identity;
}

void ProfilerGpuQueries::reportOrderFailure(uint64_t owner, uint32_t beforeQuery, uint32_t afterQuery,
                                            uint64_t before, uint64_t after) {
    const uint64_t identity = nextFailureIdentity();
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.QueryOrderFailureOwner", identity, owner,
                                               (uint64_t(beforeQuery) << 32) | afterQuery);
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.QueryOrderFailureValues", identity,
                                               before, after);
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "Recorder.GPUQueryTimestampOrderInvalid",
                                               owner, beforeQuery, afterQuery);
}

void ProfilerGpuClocks::recordFrame(RenderWorker* worker, uint64_t frameId, uint64_t workloadId) {
    if (worker == nullptr) {
        return;
    }
    recordQueueFrame(worker->commandQueue, worker->nativeQueueId, frameId, workloadId);
}

void ProfilerGpuClocks::recordQueueFrame(rhi::RenderCommandQueue* queue, uint64_t nativeQueueId, uint64_t frameId,
                                         uint64_t workloadId) {
    if (queue == nullptr || !PerformanceProfiler::gpuInstrumentationEnabled()) {
        return;
    }
    if (!calibrationDeclared.exchange(true)) {
        PerformanceProfiler::setMetadata("producer.gpu_clock_calibration.supported", "1");
        PerformanceProfiler::setMetadata("producer.gpu_clock_calibration.enabled", "1");
    }
    const uint64_t q = nativeQueueId;
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.FrameQueue", frameId, workloadId, q);
    PerformanceScope scope(PerformanceCategory::Cpu, "Recorder.GPUClockCalibration", q, 0, 0);

    const auto unavailable = [q](Reason reason) {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.ClockCalibrationUnavailable", q,
                                                   reason, 0);
    };
    rhi::ProfileClockCalibration calibration;
    if (q == 0 || !queue->getProfileClockCalibration(calibration)) {
        unavailable(NoCalibration);
        return;
    }
    const uint64_t t0 = PerformanceProfiler::nowNanoseconds();
    timespec reading{};
    if (calibration.hostTimeDomain != MonotonicDomain || clock_gettime(CLOCK_MONOTONIC, &reading) != 0) {
        unavailable(HostClock);
        return;
    }
    const uint64_t m = uint64_t(reading.tv_sec) * NanosecondsPerSecond + uint64_t(reading.tv_nsec);
    const uint64_t t1 = PerformanceProfiler::nowNanoseconds();

    if (calibration.hostFrequency == 0 || t1 < t0 || !(calibration.periodError >= 0.0) ||
        calibration.periodError > double(NanosecondsPerSecond)) {
        unavailable(Inconsistent);
        return;
    }
    const uint64_t ticks = m >= calibration.hostTimestamp ? m - calibration.hostTimestamp : calibration.hostTimestamp - m;
    const unsigned __int128 distance = (unsigned __int128)ticks * NanosecondsPerSecond / calibration.hostFrequency;
    if (distance > MaxCalibrationDistance) {
        unavailable(Inconsistent);
        return;
    }
    const uint64_t d = uint64_t(distance);
    const uint64_t mid = t0 + (t1 - t0) / 2;
    uint64_t host = 0;
    if (m < calibration.hostTimestamp) {
        // The calibration lies after the clock reading.
        if (d > Saturated - mid) {
            unavailable(Inconsistent);
            return;
        }
        host = mid + d;
    } else {
        if (d > mid) {
            unavailable(Inconsistent);
            return;
        }
        host = mid - d;
    }

    uint64_t uncertainty = Saturated;
    if (calibration.maxDeviationValid) {
        const uint64_t tick = (NanosecondsPerSecond + calibration.hostFrequency - 1) / calibration.hostFrequency;
        uncertainty = saturatingAdd(saturatingAdd(saturatingAdd((t1 - t0 + 1) / 2, 2), tick), calibration.maxDeviation);
    }

    const uint64_t identity = nextClockPair.fetch_add(1);
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.ClockPair", identity,
                                               calibration.gpuTimestamp, host);
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.ClockQueue", identity, q,
                                               uint64_t(calibration.timestampValidBits) +
                                                   (uint64_t(calibration.hostTimeDomain) << 32));
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.ClockQuality", identity, uncertainty,
                                               uint64_t(std::ceil(calibration.periodError)));
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Gpu, "GPU.ClockWrap", identity,
                                               calibration.wrapPeriod, 0);
}

} // namespace RE64
