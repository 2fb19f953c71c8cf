#pragma once

// The recorder the profiler installs once its start-up succeeded: every call of the recording
// interface lands in one record, through the acceptance policy. Nothing here throws, blocks (only the
// metadata takes a lock) or allocates on the recording path; every rejection ends in a counter.
//
// Argument order: durations take their two arguments before the correlation value, as every caller
// passes them; instants and counters take the correlation first. Each value is stored in the event
// field of its meaning.

#include "profiler_state.hpp"
#include "re64/performance_profiler.hpp"

namespace RE64 {

// An instant or counter event taken now, its name copied (cut to the event's length).
Event eventNow(const ProfilerState& record, PerformanceCategory category, EventKind kind, const char* name,
               uint64_t correlation, uint64_t argument0, uint64_t argument1);

// A counter sample without thinning, recorded only while capturing (the host observation's samples).
void appendCounterSample(ProfilerState& record, const char* name, double value, uint64_t correlation);

class StateRecorder final : public PerformanceRecorder {
public:
    explicit StateRecorder(ProfilerState& record) : record_(record) {}

    uint32_t mode() const override;
    bool enabled() const override;
    uint64_t nowNanoseconds() const override;
    void setMetadata(const char* key, const char* value) override;
    void recordCriticalInstant(PerformanceCategory category, const char* name, uint64_t correlation,
                               uint64_t argument0, uint64_t argument1) override;
    void recordInstant(PerformanceCategory category, const char* name, uint64_t correlation, uint64_t argument0,
                       uint64_t argument1) override;
    void setThreadName(const char* name) override;
    void recordDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                        uint64_t argument0, uint64_t argument1, uint64_t correlation) override;
    void recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task) override;
    void recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative, uint64_t actionEndNative,
                                             uint64_t correlationId) override;
    void recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                              uint64_t actionEndNative, uint64_t correlationId) override;
    void recordRuntimeVI(uint64_t wakeLatenessNs, uint64_t value, bool latenessMeasured) override;
    void observeGuestVI(dazaredovir::diagnostic_vi::Event event, uint64_t sequence, uint32_t first, uint32_t second,
                        uint32_t third) override;
    void recordCounter(const char* name, double value, uint64_t correlation, uint64_t argument0,
                       uint64_t argument1) override;
    void audioStart(uint64_t stream, uint32_t sampleRate, uint32_t channels) override;
    void audioStop(uint64_t stream) override;
    void audioPhase(uint64_t stream, uint32_t phase) override;
    void audioProduced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames) override;
    void audioCallbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames,
                            uint64_t queuedFrames) override;
    void audioCallbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames) override;
    bool gpuInstrumentationEnabled() const override;
    bool gpuInstrumentationConfigured() const override;
    void recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t hostObservedNs,
                           uint64_t correlation, uint64_t argument0, uint64_t argument1) override;
    uint32_t gpuFrameSampleInterval() const override;
    void registerRenderWorker(uint64_t workerId, const char* name, uint64_t queueId, uint64_t secondQueueId,
                              uint32_t commandListType) override;
    void noteBackendFenceStatusQuery() override;
    void noteGPUQueryCommand(uint64_t count) override;
    bool captureEnabled() const override;
    bool shouldRecordDuration(const char* name) const override;
    bool lowOverheadEnabled() const override;
    uint64_t currentThreadCpuNanoseconds() const override;
    bool shouldMeasureThreadCpu(const char* name) const override;
    bool startDisplayObservation(void* display, uint32_t output) override;
    void noteDisplaySubmission() override;
    void noteSecondaryGraphicsDevice(uint64_t count) override;
    void noteFramePathAllocation(uint64_t count) override;
    void recordAcceptedDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                uint64_t argument0, uint64_t argument1, uint64_t correlation, uint64_t threadCpuNs,
                                bool threadCpuMeasured, bool threadScope) override;
    uint32_t producerThreadId() override;
    void recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                                 uint64_t argument1) override;
    bool queueAttachment(AttachmentRequest& request) override;
    uint64_t beginAttachmentGroup(uint64_t key, uint64_t detail) override;
    void sealAttachmentGroup(uint64_t group, bool ok) override;
    void drainAttachments() override;

private:
    // Enabled and capturing.
    bool recording() const;
    // The audio stream table: the slot of `id` (taking a free one when `create`), or null after
    // reporting why (as an error event, or when `quiet` only in the counters).
    AudioStreamSlot* audioStream(uint64_t id, bool create, bool quiet);
    void audioError(uint64_t id, uint64_t code);
    void recordInstantEvent(PerformanceCategory category, const char* name, uint64_t correlation, uint64_t argument0,
                            uint64_t argument1);

    ProfilerState& record_;
};

} // namespace RE64
