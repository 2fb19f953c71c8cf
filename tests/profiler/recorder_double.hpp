#pragma once

// A profiler recorder for tests: a scripted mode and recording flag, a clock that advances by
// 1000 ns at every reading (or the monotonic clock), and a log of every call in order. Called from any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "re64/performance_profiler.hpp"

class RecorderDouble : public RE64::PerformanceRecorder {
public:
    RecorderDouble(uint32_t mode, bool enabled) : mode_(mode), enabled_(enabled) {}

    uint32_t mode() const override;
    bool enabled() const override;
    uint64_t nowNanoseconds() const override;
    void setMetadata(const char* key, const char* value) override;
    void recordCriticalInstant(RE64::PerformanceCategory category, const char* name, uint64_t value0, uint64_t value1,
                               uint64_t value2) override;
    void recordInstant(RE64::PerformanceCategory category, const char* name, uint64_t value0, uint64_t value1,
                       uint64_t value2) override;
    void setThreadName(const char* name) override;
    void recordDuration(RE64::PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                        uint64_t arg0, uint64_t arg1, uint64_t correlation) override;
    void recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative, uint64_t actionEndNative,
                                             uint64_t correlationId) override;
    void recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                              uint64_t actionEndNative, uint64_t correlationId) override;
    void recordRuntimeVI(uint64_t value0, uint64_t value1, bool flag) override;
    void observeGuestVI(dazaredovir::diagnostic_vi::Event event, uint64_t value, uint32_t value0, uint32_t value1,
                        uint32_t value2) override;
    void recordCounter(const char* name, double value, uint64_t sequence, uint64_t extra0, uint64_t extra1) override;
    void audioStart(uint64_t stream, uint32_t sampleRate, uint32_t channels) override;
    void audioStop(uint64_t stream) override;
    void audioPhase(uint64_t stream, uint32_t phase) override;
    void audioProduced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames) override;
    void audioCallbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames,
                            uint64_t queuedFrames) override;
    void audioCallbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames) override;
    bool gpuInstrumentationEnabled() const override;
    bool gpuInstrumentationConfigured() const override;
    void recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t recordingTime,
                           uint64_t arg0, uint64_t arg1, uint64_t arg2) override;
    uint32_t gpuFrameSampleInterval() const override;
    void registerRenderWorker(uint64_t workerId, const char* name, uint64_t logicalQueueId, uint64_t nativeQueueId,
                              uint32_t commandListType) override;
    void noteBackendFenceStatusQuery() override;
    void noteGPUQueryCommand(uint64_t count) override;
    bool intervalInstrumentationEnabled() const override;
    bool captureEnabled() const override;
    bool shouldRecordDuration(const char* name) const override;
    bool lowOverheadEnabled() const override;
    uint64_t currentThreadCpuNanoseconds() const override;
    bool shouldMeasureThreadCpu(const char* name) const override;
    bool startDisplayObservation(void* display, uint32_t output) override;
    void noteDisplaySubmission() override;
    void noteSecondaryGraphicsDevice(uint64_t count) override;
    void noteFramePathAllocation(uint64_t count) override;
    // Logged as a "duration" line like recordDuration's, so scopes read as they always did; a
    // measured CPU time adds " cpu=<ns>" and a scope ended on another thread " other thread".
    void recordAcceptedDuration(RE64::PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                uint64_t arg0, uint64_t arg1, uint64_t correlation, uint64_t threadCpuNs,
                                bool threadCpuMeasured, bool threadScope) override;
    // Numbers threads from 1 in the order they first ask.
    uint32_t producerThreadId() override;
    // Logged as "attachment instant <group> <name> <values>".
    void recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                                 uint64_t argument1) override;
    // The double writes no files: each call is logged and refused.
    bool queueAttachment(RE64::AttachmentRequest& request) override;
    uint64_t beginAttachmentGroup(uint64_t key, uint64_t detail) override;
    void sealAttachmentGroup(uint64_t group, bool ok) override;
    void drainAttachments() override;

    // GPU instrumentation as the recorder answers it (off, interval 0, until set).
    void setGpuInstrumentation(bool enabled, uint32_t sampleInterval) {
        gpuInstrumentation_.store(enabled);
        gpuSampleInterval_.store(sampleInterval);
    }

    // Interval instrumentation as the recorder answers it (off until set).
    void setIntervalInstrumentation(bool enabled) { intervalInstrumentation_.store(enabled); }

    // Low-overhead filtering as the recorder answers it (off until set).
    void setLowOverhead(bool enabled) { lowOverhead_.store(enabled); }

    // Every scope measures its thread CPU time, on a clock that advances by 500 ns at every reading
    // (off until set).
    void setThreadCpuMeasurement(bool enabled) { measureThreadCpu_.store(enabled); }

    // Makes the clock the system's monotonic clock in nanoseconds instead of the counting one.
    void useMonotonicClock(bool monotonic) { monotonic_.store(monotonic); }

    std::vector<std::string> lines() const;
    // How often any of the queries (mode, enabled, clock) was asked.
    int queries() const { return queries_.load(); }

private:
    void log(const std::string& line);

    const uint32_t mode_;
    const bool enabled_;
    mutable std::atomic<uint64_t> clock_{0};
    mutable std::atomic<int> queries_{0};
    std::atomic<bool> gpuInstrumentation_{false};
    std::atomic<bool> monotonic_{false};
    std::atomic<bool> intervalInstrumentation_{false};
    std::atomic<bool> lowOverhead_{false};
    std::atomic<bool> measureThreadCpu_{false};
    mutable std::atomic<uint64_t> threadCpuClock_{0};
    std::atomic<uint32_t> nextThreadId_{0};
    std::atomic<uint32_t> gpuSampleInterval_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_; // guarded by mutex_
};
