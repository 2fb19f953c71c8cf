#include "recorder_double.hpp"

#include <cstdio>
#include <ctime>

namespace {

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

uint32_t RecorderDouble::mode() const {
    queries_.fetch_add(1);
    return mode_;
}

bool RecorderDouble::enabled() const {
    queries_.fetch_add(1);
    return enabled_;
}

uint64_t RecorderDouble::nowNanoseconds() const {
    queries_.fetch_add(1);
    if (monotonic_.load()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
    }
    return clock_.fetch_add(1000) + 1000;
}

void RecorderDouble::setMetadata(const char* key, const char* value) {
    log(std::string("metadata ") + key + "=" + value);
}

void RecorderDouble::recordCriticalInstant(RE64::PerformanceCategory category, const char* name, uint64_t value0,
                                           uint64_t value1, uint64_t value2) {
    log("instant " + std::to_string(static_cast<uint32_t>(category)) + " " + name + " " + hex(value0) + " " +
        hex(value1) + " " + hex(value2));
}

void RecorderDouble::recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation,
                                             uint64_t argument0, uint64_t argument1) {
    log("attachment instant " + hex(group) + " " + name + " " + hex(correlation) + " " + hex(argument0) + " " +
        hex(argument1));
}

bool RecorderDouble::queueAttachment(RE64::AttachmentRequest& request) {
    log("attachment " + std::string(request.suffix) + " " + std::to_string(request.size) + " refused");
    return false;
}

uint64_t RecorderDouble::beginAttachmentGroup(uint64_t key, uint64_t detail) {
    log("attachment group " + hex(key) + " " + hex(detail) + " refused");
    return 0;
}

void RecorderDouble::sealAttachmentGroup(uint64_t group, bool ok) {
    log("attachment seal " + hex(group) + (ok ? " ok" : " failed"));
}

void RecorderDouble::drainAttachments() {
    log("attachment drain");
}

void RecorderDouble::recordInstant(RE64::PerformanceCategory category, const char* name, uint64_t value0,
                                   uint64_t value1, uint64_t value2) {
    log("sampled instant " + std::to_string(static_cast<uint32_t>(category)) + " " + name + " " + hex(value0) + " " +
        hex(value1) + " " + hex(value2));
}

void RecorderDouble::setThreadName(const char* name) {
    log(std::string("thread name ") + name);
}

void RecorderDouble::recordDuration(RE64::PerformanceCategory category, const char* name, uint64_t start,
                                    uint64_t end, uint64_t arg0, uint64_t arg1, uint64_t correlation) {
    log("duration " + std::to_string(static_cast<uint32_t>(category)) + " " + name + " " + std::to_string(start) +
        ".." + std::to_string(end) + " " + hex(arg0) + " " + hex(arg1) + " " + hex(correlation));
}

void RecorderDouble::recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task) {
    log("task submitted " + std::to_string(generation) + " " + hex(task));
}

void RecorderDouble::recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task) {
    log("task started " + std::to_string(generation) + " " + hex(task));
}

void RecorderDouble::recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task) {
    log("task completed " + std::to_string(generation) + " " + hex(task));
}

void RecorderDouble::recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative,
                                                         uint64_t actionEndNative, uint64_t correlationId) {
    log(std::string("action dequeued ") + (screenUpdate ? "screen " : "task ") + std::to_string(actionStartNative) +
        ".." + std::to_string(actionEndNative) + " " + std::to_string(correlationId));
}

void RecorderDouble::recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                                          uint64_t actionEndNative, uint64_t correlationId) {
    log(std::string("action completed ") + (screenUpdate ? "screen " : "task ") + std::to_string(actionStartNative) +
        ".." + std::to_string(actionEndNative) + " " + std::to_string(correlationId));
}

void RecorderDouble::recordRuntimeVI(uint64_t value0, uint64_t value1, bool flag) {
    log("vi " + std::to_string(value0) + " " + std::to_string(value1) + " " + (flag ? "true" : "false"));
}

void RecorderDouble::observeGuestVI(dazaredovir::diagnostic_vi::Event event, uint64_t value, uint32_t value0,
                                    uint32_t value1, uint32_t value2) {
    log("guest vi " + std::to_string(static_cast<uint32_t>(event)) + " " + std::to_string(value) + " " + hex(value0) +
        " " + hex(value1) + " " + hex(value2));
}

void RecorderDouble::recordCounter(const char* name, double value, uint64_t sequence, uint64_t extra0,
                                   uint64_t extra1) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", value);
    log(std::string("counter ") + name + " " + text + " " + std::to_string(sequence) + " " + std::to_string(extra0) +
        " " + std::to_string(extra1));
}

void RecorderDouble::audioStart(uint64_t stream, uint32_t sampleRate, uint32_t channels) {
    log("audio start " + std::to_string(stream) + " " + std::to_string(sampleRate) + " " + std::to_string(channels));
}

void RecorderDouble::audioStop(uint64_t stream) {
    log("audio stop " + std::to_string(stream));
}

void RecorderDouble::audioPhase(uint64_t stream, uint32_t phase) {
    log("audio phase " + std::to_string(stream) + " " + std::to_string(phase));
}

void RecorderDouble::audioProduced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames) {
    log("audio produced " + std::to_string(stream) + " " + std::to_string(inputFrames) + " " +
        std::to_string(outputFrames));
}

void RecorderDouble::audioCallbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames,
                                        uint64_t queuedFrames) {
    log("audio callback begin " + std::to_string(stream) + " " + std::to_string(callback) + " " +
        std::to_string(requestedFrames) + " " + std::to_string(queuedFrames));
}

void RecorderDouble::audioCallbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames) {
    log("audio callback end " + std::to_string(stream) + " " + std::to_string(callback) + " " +
        std::to_string(underrunFrames));
}

bool RecorderDouble::gpuInstrumentationEnabled() const {
    queries_.fetch_add(1);
    return enabled_ && gpuInstrumentation_.load();
}

bool RecorderDouble::gpuInstrumentationConfigured() const {
    queries_.fetch_add(1);
    return gpuInstrumentation_.load();
}

void RecorderDouble::recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t recordingTime,
                                       uint64_t arg0, uint64_t arg1, uint64_t arg2) {
    log(std::string("gpu duration ") + name + " " + std::to_string(gpuStart) + ".." + std::to_string(gpuEnd) + " " +
        std::to_string(recordingTime) + " " + hex(arg0) + " " + hex(arg1) + " " + hex(arg2));
}

uint32_t RecorderDouble::gpuFrameSampleInterval() const {
    queries_.fetch_add(1);
    return gpuSampleInterval_.load();
}

void RecorderDouble::registerRenderWorker(uint64_t workerId, const char* name, uint64_t logicalQueueId,
                                          uint64_t nativeQueueId, uint32_t commandListType) {
    log("render worker " + std::to_string(workerId) + " " + name + " " + std::to_string(logicalQueueId) + " " +
        std::to_string(nativeQueueId) + " " + std::to_string(commandListType));
}

void RecorderDouble::noteBackendFenceStatusQuery() {
    log("fence status query");
}

void RecorderDouble::noteGPUQueryCommand(uint64_t count) {
    log("gpu query commands " + std::to_string(count));
}

bool RecorderDouble::intervalInstrumentationEnabled() const {
    return intervalInstrumentation_.load();
}

bool RecorderDouble::captureEnabled() const {
    queries_.fetch_add(1);
    return enabled_;
}

bool RecorderDouble::shouldRecordDuration(const char*) const {
    queries_.fetch_add(1);
    return enabled_;
}

bool RecorderDouble::lowOverheadEnabled() const {
    queries_.fetch_add(1);
    return lowOverhead_.load();
}

uint64_t RecorderDouble::currentThreadCpuNanoseconds() const {
    return threadCpuClock_.fetch_add(500) + 500;
}

bool RecorderDouble::shouldMeasureThreadCpu(const char*) const {
    return measureThreadCpu_.load();
}

bool RecorderDouble::startDisplayObservation(void*, uint32_t output) {
    log("display observation " + std::to_string(output));
    return enabled_;
}

void RecorderDouble::noteDisplaySubmission() {
    log("display submission");
}

void RecorderDouble::noteSecondaryGraphicsDevice(uint64_t count) {
    log("secondary graphics devices " + std::to_string(count));
}

void RecorderDouble::noteFramePathAllocation(uint64_t count) {
    log("frame path allocations " + std::to_string(count));
}

void RecorderDouble::recordAcceptedDuration(RE64::PerformanceCategory category, const char* name, uint64_t start,
                                            uint64_t end, uint64_t arg0, uint64_t arg1, uint64_t correlation,
                                            uint64_t threadCpuNs, bool threadCpuMeasured, bool threadScope) {
    log("duration " + std::to_string(static_cast<uint32_t>(category)) + " " + name + " " + std::to_string(start) +
        ".." + std::to_string(end) + " " + hex(arg0) + " " + hex(arg1) + " " + hex(correlation) +
        (threadCpuMeasured ? " cpu=" + std::to_string(threadCpuNs) : "") + (threadScope ? "" : " other thread"));
}

uint32_t RecorderDouble::producerThreadId() {
    thread_local uint32_t id = 0;
    thread_local const RecorderDouble* owner = nullptr;
    if (owner != this) {
        owner = this;
        id = nextThreadId_.fetch_add(1) + 1;
    }
    return id;
}

std::vector<std::string> RecorderDouble::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void RecorderDouble::log(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}
