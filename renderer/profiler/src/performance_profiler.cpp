#include "re64/performance_profiler.hpp"

#include "profiler_state.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace RE64 {

namespace {

// Set before the recording threads start; the recorder outlives every call.
std::atomic<PerformanceRecorder*> installed{nullptr};

PerformanceRecorder* recorder() {
    // The first profiler call of a run reads the settings, and a successful start installs the
    // profiler's own recorder.
    state();
    return installed.load(std::memory_order_acquire);
}

// A whole base-10 number from 30 to 1,000,000, nothing else (no sign, no spaces, no suffix).
bool intervalSettingValid(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 7) {
        return false;
    }
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + uint32_t(*c - '0');
    }
    return value >= 30 && value <= 1'000'000;
}

bool environmentIntervalInstrumentation() {
    static const bool enabled = intervalSettingValid(std::getenv("RE64_PROFILE_INTERVAL"));
    return enabled;
}

} // namespace

bool PerformanceRecorder::intervalInstrumentationEnabled() const {
    return environmentIntervalInstrumentation();
}

bool PerformanceProfiler::intervalInstrumentationEnabled() {
    // Independent of the profiler's own settings: it does not start the profiler.
    PerformanceRecorder* active = installed.load(std::memory_order_acquire);
    return active != nullptr ? active->intervalInstrumentationEnabled() : environmentIntervalInstrumentation();
}

uint32_t PerformanceProfiler::mode() {
    PerformanceRecorder* active = recorder();
    return active != nullptr ? active->mode() : 0;
}

bool PerformanceProfiler::enabled() {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->enabled();
}

bool PerformanceProfiler::captureEnabled() {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->captureEnabled();
}

bool PerformanceProfiler::shouldRecordDuration(const char* name) {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->shouldRecordDuration(name);
}

bool PerformanceProfiler::lowOverheadEnabled() {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->lowOverheadEnabled();
}

uint64_t PerformanceProfiler::currentThreadCpuNanoseconds() {
    PerformanceRecorder* active = recorder();
    return active != nullptr ? active->currentThreadCpuNanoseconds() : threadCpuNanoseconds();
}

bool PerformanceProfiler::shouldMeasureThreadCpu(const char* name) {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->shouldMeasureThreadCpu(name);
}

bool PerformanceProfiler::startDisplayObservation(void* display, uint32_t output) {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->startDisplayObservation(display, output);
}

void PerformanceProfiler::noteDisplaySubmission() {
    if (PerformanceRecorder* active = recorder()) {
        active->noteDisplaySubmission();
    }
}

void PerformanceProfiler::noteSecondaryGraphicsDevice(uint64_t count) {
    if (PerformanceRecorder* active = recorder()) {
        active->noteSecondaryGraphicsDevice(count);
    }
}

void PerformanceProfiler::noteFramePathAllocation(uint64_t count) {
    if (PerformanceRecorder* active = recorder()) {
        active->noteFramePathAllocation(count);
    }
}

void PerformanceProfiler::recordAcceptedDuration(PerformanceCategory category, const char* name, uint64_t start,
                                                 uint64_t end, uint64_t arg0, uint64_t arg1, uint64_t correlation,
                                                 uint64_t threadCpuNs, bool threadCpuMeasured, bool threadScope) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordAcceptedDuration(category, name, start, end, arg0, arg1, correlation, threadCpuNs,
                                       threadCpuMeasured, threadScope);
    }
}

uint64_t PerformanceProfiler::nowNanoseconds() {
    PerformanceRecorder* active = recorder();
    return active != nullptr ? active->nowNanoseconds() : 0;
}

void PerformanceProfiler::setMetadata(const char* key, const char* value) {
    if (PerformanceRecorder* active = recorder()) {
        active->setMetadata(key, value);
    }
}

void PerformanceProfiler::recordCriticalInstant(PerformanceCategory category, const char* name, uint64_t value0,
                                                uint64_t value1, uint64_t value2) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordCriticalInstant(category, name, value0, value1, value2);
    }
}

void PerformanceProfiler::recordInstant(PerformanceCategory category, const char* name, uint64_t value0,
                                        uint64_t value1, uint64_t value2) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordInstant(category, name, value0, value1, value2);
    }
}

void PerformanceProfiler::setThreadName(const char* name) {
    if (PerformanceRecorder* active = recorder()) {
        active->setThreadName(name);
    }
}

void PerformanceProfiler::recordDuration(PerformanceCategory category, const char* name, uint64_t start,
                                         uint64_t end, uint64_t arg0, uint64_t arg1, uint64_t correlation) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordDuration(category, name, start, end, arg0, arg1, correlation);
    }
}

void PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeGraphicsTaskSubmitted(generation, task);
    }
}

void PerformanceProfiler::recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeGraphicsTaskStarted(generation, task);
    }
}

void PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeGraphicsTaskCompleted(generation, task);
    }
}

void PerformanceProfiler::recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative,
                                                              uint64_t actionEndNative, uint64_t correlationId) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeGraphicsActionDequeued(screenUpdate, actionStartNative, actionEndNative, correlationId);
    }
}

void PerformanceProfiler::recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                                               uint64_t actionEndNative, uint64_t correlationId) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeGraphicsActionCompleted(screenUpdate, actionStartNative, actionEndNative, correlationId);
    }
}

void PerformanceProfiler::recordRuntimeVI(uint64_t value0, uint64_t value1, bool flag) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordRuntimeVI(value0, value1, flag);
    }
}

void PerformanceProfiler::recordCounter(const char* name, double value, uint64_t sequence, uint64_t extra0,
                                        uint64_t extra1) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordCounter(name, value, sequence, extra0, extra1);
    }
}

bool PerformanceProfiler::gpuInstrumentationEnabled() {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->gpuInstrumentationEnabled();
}

bool PerformanceProfiler::gpuInstrumentationConfigured() {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->gpuInstrumentationConfigured();
}

void PerformanceProfiler::recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd,
                                            uint64_t recordingTime, uint64_t arg0, uint64_t arg1, uint64_t arg2) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordGPUDuration(name, gpuStart, gpuEnd, recordingTime, arg0, arg1, arg2);
    }
}

uint32_t PerformanceProfiler::gpuFrameSampleInterval() {
    PerformanceRecorder* active = recorder();
    return active != nullptr ? active->gpuFrameSampleInterval() : 0;
}

void PerformanceProfiler::registerRenderWorker(uint64_t workerId, const char* name, uint64_t logicalQueueId,
                                               uint64_t nativeQueueId, uint32_t commandListType) {
    if (PerformanceRecorder* active = recorder()) {
        active->registerRenderWorker(workerId, name, logicalQueueId, nativeQueueId, commandListType);
    }
}

void PerformanceProfiler::noteBackendFenceStatusQuery() {
    if (PerformanceRecorder* active = recorder()) {
        active->noteBackendFenceStatusQuery();
    }
}

void PerformanceProfiler::noteGPUQueryCommand(uint64_t count) {
    if (PerformanceRecorder* active = recorder()) {
        active->noteGPUQueryCommand(count);
    }
}

namespace {

bool queueAttachment(AttachmentRequest&& request) {
    PerformanceRecorder* active = recorder();
    return active != nullptr && active->queueAttachment(request);
}

} // namespace

bool PerformanceProfiler::writeAttachment(std::string_view suffix, const void* data, uint64_t size,
                                          std::string_view completionEvent, uint64_t a, uint64_t b, uint64_t c,
                                          uint64_t group) {
    return queueAttachment({.suffix = suffix,
                            .data = static_cast<const uint8_t*>(data),
                            .size = size,
                            .footprint = size,
                            .completionEvent = completionEvent,
                            .a = a,
                            .b = b,
                            .c = c,
                            .group = group});
}

bool PerformanceProfiler::writeOwnedAttachment(std::string_view suffix, std::vector<uint8_t>&& bytes,
                                               PerformanceAttachmentChecksum checksum, std::string_view completionEvent,
                                               uint64_t a, uint64_t b, uint64_t c, std::string_view failureEvent,
                                               uint64_t group) {
    const uint64_t size = bytes.size(), footprint = bytes.capacity();
    return queueAttachment({.suffix = suffix,
                            .bytes = std::move(bytes),
                            .size = size,
                            .footprint = footprint,
                            .checksum = checksum,
                            .completionEvent = completionEvent,
                            .failureEvent = failureEvent,
                            .a = a,
                            .b = b,
                            .c = c,
                            .group = group});
}

bool PerformanceProfiler::writeSharedAttachment(std::string_view suffix, std::shared_ptr<const uint8_t> data,
                                                uint64_t size, uint64_t footprint, PerformanceAttachmentChecksum checksum,
                                                std::string_view completionEvent, uint64_t a, uint64_t b, uint64_t c,
                                                std::string_view failureEvent, uint64_t group) {
    return queueAttachment({.suffix = suffix,
                            .sharedData = std::move(data),
                            .size = size,
                            .footprint = footprint,
                            .checksum = checksum,
                            .completionEvent = completionEvent,
                            .failureEvent = failureEvent,
                            .a = a,
                            .b = b,
                            .c = c,
                            .group = group});
}

uint64_t PerformanceProfiler::beginAttachmentGroup(uint64_t key, uint64_t detail) {
    PerformanceRecorder* active = recorder();
    return active != nullptr ? active->beginAttachmentGroup(key, detail) : 0;
}

void PerformanceProfiler::sealAttachmentGroup(uint64_t group, bool ok) {
    if (PerformanceRecorder* active = recorder()) {
        active->sealAttachmentGroup(group, ok);
    }
}

void PerformanceProfiler::drainAttachments() {
    if (PerformanceRecorder* active = recorder()) {
        active->drainAttachments();
    }
}

void PerformanceProfiler::recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation,
                                                  uint64_t argument0, uint64_t argument1) {
    if (PerformanceRecorder* active = recorder()) {
        active->recordAttachmentInstant(group, name, correlation, argument0, argument1);
    }
}

void PerformanceProfiler::installRecorder(PerformanceRecorder* recorder) {
    installed.store(recorder, std::memory_order_release);
}

PerformanceScope::PerformanceScope(PerformanceCategory category, const char* name, uint64_t arg0, uint64_t arg1,
                                   uint64_t correlation)
    : category_(category), name_(name), correlationId_(correlation), argument0_(arg0), argument1_(arg1) {
    PerformanceRecorder* active = recorder();
    if (active == nullptr || !active->enabled()) {
        return;
    }
    active_ = 1;
    producerThreadId_ = active->producerThreadId();
    startNs_ = active->nowNanoseconds();
    measureCpu_ = active->shouldMeasureThreadCpu(name) ? 1 : 0;
    if (measureCpu_ != 0) {
        startCpuNs_ = active->currentThreadCpuNanoseconds();
        cpuValid_ = startCpuNs_ != 0 ? 1 : 0;
    }
}

void PerformanceScope::end() {
    if (active_ == 0) {
        return;
    }
    active_ = 0;
    PerformanceRecorder* active = recorder();
    if (active == nullptr) {
        return;
    }
    const bool threadScope = producerThreadId_ != 0 && active->producerThreadId() == producerThreadId_;
    bool cpuValid = threadScope && cpuValid_ != 0;
    uint64_t threadCpuNs = 0;
    if (cpuValid) {
        const uint64_t nowCpu = active->currentThreadCpuNanoseconds();
        if (nowCpu == 0 || nowCpu < startCpuNs_) {
            cpuValid = false;
        } else {
            threadCpuNs = nowCpu - startCpuNs_;
        }
    }
    active->recordAcceptedDuration(category_, name_, startNs_, active->nowNanoseconds(), argument0_, argument1_,
                                   correlationId_, threadCpuNs, cpuValid, threadScope);
}

void AudioProfile::start(uint64_t stream, uint32_t sampleRate, uint32_t channels) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioStart(stream, sampleRate, channels);
    }
}

void AudioProfile::stop(uint64_t stream) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioStop(stream);
    }
}

void AudioProfile::phase(uint64_t stream, Phase phase) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioPhase(stream, static_cast<uint32_t>(phase));
    }
}

void AudioProfile::produced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioProduced(stream, inputFrames, outputFrames);
    }
}

void AudioProfile::callbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames, uint64_t queuedFrames) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioCallbackBegin(stream, callback, requestedFrames, queuedFrames);
    }
}

void AudioProfile::callbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames) {
    if (PerformanceRecorder* active = recorder()) {
        active->audioCallbackEnd(stream, callback, underrunFrames);
    }
}

PerformanceScope::~PerformanceScope() {
    end();
}

void ProfilerGuestVI::observe(dazaredovir::diagnostic_vi::Event event, uint64_t value, uint32_t value0,
                              uint32_t value1, uint32_t value2) {
    if (PerformanceRecorder* active = recorder()) {
        active->observeGuestVI(event, value, value0, value1, value2);
    }
}

} // namespace RE64
