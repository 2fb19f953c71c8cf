#include "state_recorder.hpp"

#include "acceptance_policy.hpp"
#include "text_output.hpp"

#include <algorithm>
#include <cstring>

namespace RE64 {

namespace {

constexpr size_t kMetadataKeyBytes = 256;
constexpr size_t kMetadataValueBytes = 4096;
constexpr size_t kMetadataKeys = 2048;

std::string_view viewOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

void countInvalid(ProfilerState& record) {
    record.invalidEvents.fetch_add(1, std::memory_order_relaxed);
    record.droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// An instant or counter event taken now.
Event eventNow(const ProfilerState& record, PerformanceCategory category, EventKind kind, const char* name,
               uint64_t correlation, uint64_t argument0, uint64_t argument1) {
    Event event = makeEvent(category, kind);
    copyEventName(event, viewOf(name));
    event.timestampNs = nowNanoseconds(record);
    event.correlationId = correlation;
    event.argument0 = argument0;
    event.argument1 = argument1;
    return event;
}

void appendCounterSample(ProfilerState& record, const char* name, double value, uint64_t correlation) {
    Event event = eventNow(record, PerformanceCategory::Counter, EventKind::Counter, name, correlation, 0, 0);
    event.value = value;
    appendEvent(record, event, false);
}

bool StateRecorder::recording() const {
    return record_.enabled.load(std::memory_order_acquire) && record_.capturing.load(std::memory_order_acquire);
}

uint32_t StateRecorder::mode() const {
    return static_cast<uint32_t>(record_.mode);
}

bool StateRecorder::enabled() const {
    return recording();
}

bool StateRecorder::captureEnabled() const {
    return recording();
}

bool StateRecorder::shouldRecordDuration(const char*) const {
    return recording();
}

bool StateRecorder::lowOverheadEnabled() const {
    return record_.enabled.load(std::memory_order_acquire) && record_.settings.lowOverhead;
}

uint64_t StateRecorder::nowNanoseconds() const {
    return RE64::nowNanoseconds(record_);
}

uint64_t StateRecorder::currentThreadCpuNanoseconds() const {
    return threadCpuNanoseconds();
}

bool StateRecorder::shouldMeasureThreadCpu(const char* name) const {
    return record_.mode == ProfilerMode::Detailed && isThreadCpuMeasuredScope(viewOf(name));
}

bool StateRecorder::gpuInstrumentationEnabled() const {
    return recording() && record_.settings.gpuInstrumentation;
}

bool StateRecorder::gpuInstrumentationConfigured() const {
    return record_.enabled.load(std::memory_order_acquire) && record_.settings.gpuInstrumentation;
}

uint32_t StateRecorder::gpuFrameSampleInterval() const {
    return uint32_t(std::min<uint64_t>(record_.settings.gpuFrameSampleInterval, 0xFFFF'FFFFull));
}

bool StateRecorder::startDisplayObservation(void*, uint32_t) {
    return record_.enabled.load(std::memory_order_acquire);
}

void StateRecorder::noteDisplaySubmission() {}

void StateRecorder::noteBackendFenceStatusQuery() {
    record_.backendFenceStatusQueries.fetch_add(1, std::memory_order_relaxed);
}

void StateRecorder::noteGPUQueryCommand(uint64_t count) {
    record_.gpuQueryCommands.fetch_add(count, std::memory_order_relaxed);
}

void StateRecorder::noteSecondaryGraphicsDevice(uint64_t count) {
    record_.secondaryGraphicsDevices.fetch_add(count, std::memory_order_relaxed);
}

void StateRecorder::noteFramePathAllocation(uint64_t count) {
    record_.framePathAllocations.fetch_add(count, std::memory_order_relaxed);
}

uint32_t StateRecorder::producerThreadId() {
    return passiveThreadId(record_);
}

void StateRecorder::recordDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                   uint64_t argument0, uint64_t argument1, uint64_t correlation) {
    recordAcceptedDuration(category, name, start, end, argument0, argument1, correlation, 0, false, false);
}

void StateRecorder::recordAcceptedDuration(PerformanceCategory category, const char* name, uint64_t start,
                                           uint64_t end, uint64_t argument0, uint64_t argument1, uint64_t correlation,
                                           uint64_t threadCpuNs, bool threadCpuMeasured, bool threadScope) {
    if (end < start || !recording()) {
        return;
    }
    InFlightProducer inFlight(record_);
    if (start < record_.captureStartNs.load(std::memory_order_acquire)) {
        record_.interruptedScopes.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const std::string_view text = viewOf(name);
    if (!validEventName(text)) {
        countInvalid(record_);
        return;
    }
    const uint8_t categoryByte = static_cast<uint8_t>(category);
    const uint64_t duration = end - start;
    record_.aggregates.observe(text, categoryByte, duration);
    const ProfilerSettings& settings = record_.settings;
    if (!record_.controlPath.empty() && settings.triggerNs > 0 && duration >= settings.triggerNs &&
        category != PerformanceCategory::Wait && category != PerformanceCategory::Pacing) {
        // A pending incident deadline is not moved.
        uint64_t none = 0;
        record_.incidentDeadlineNs.compare_exchange_strong(none, RE64::nowNanoseconds(record_) + settings.postTriggerNs,
                                                           std::memory_order_acq_rel);
    }
    switch (judgeDuration(settings, text, categoryByte, duration)) {
    case DurationVerdict::Drop: return;
    case DurationVerdict::Sample:
        if (!sampleDuration(record_, text, categoryByte, RE64::nowNanoseconds(record_))) {
            return;
        }
        break;
    case DurationVerdict::Record: break;
    }
    Event event = makeEvent(category, EventKind::Duration);
    copyEventName(event, text);
    event.timestampNs = start;
    event.durationNs = duration;
    event.threadCpuDurationNs = threadCpuNs;
    event.correlationId = correlation;
    event.argument0 = argument0;
    event.argument1 = argument1;
    event.threadCpuMeasured = threadCpuMeasured ? 1 : 0;
    event.threadScope = threadScope ? 1 : 0;
    appendEvent(record_, event, false);
}

void StateRecorder::recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t hostObservedNs,
                                      uint64_t correlation, uint64_t argument0, uint64_t argument1) {
    if (!recording() || !record_.settings.gpuInstrumentation) {
        return;
    }
    InFlightProducer inFlight(record_);
    const std::string_view text = viewOf(name);
    if (gpuEnd < gpuStart || !validEventName(text)) {
        countInvalid(record_);
        return;
    }
    const uint64_t duration = gpuEnd - gpuStart;
    record_.aggregates.observe(text, static_cast<uint8_t>(PerformanceCategory::Gpu), duration);
    Event event = makeEvent(PerformanceCategory::Gpu, EventKind::Duration);
    copyEventName(event, text);
    event.gpuStartNs = gpuStart;
    event.gpuEndNs = gpuEnd;
    event.durationNs = duration;
    event.timestampNs = hostObservedNs > duration ? hostObservedNs - duration : 0;
    event.gpuClock = 1;
    event.correlationId = correlation;
    event.argument0 = argument0;
    event.argument1 = argument1;
    appendEvent(record_, event, false);
}

void StateRecorder::recordInstantEvent(PerformanceCategory category, const char* name, uint64_t correlation,
                                       uint64_t argument0, uint64_t argument1) {
    Event event = eventNow(record_, category, EventKind::Instant, name, correlation, argument0, argument1);
    appendEvent(record_, event, false);
}

void StateRecorder::recordInstant(PerformanceCategory category, const char* name, uint64_t correlation,
                                  uint64_t argument0, uint64_t argument1) {
    if (!recording()) {
        return;
    }
    if (record_.settings.lowOverhead && !isLowOverheadInstant(viewOf(name))) {
        return;
    }
    recordInstantEvent(category, name, correlation, argument0, argument1);
}

void StateRecorder::recordCriticalInstant(PerformanceCategory category, const char* name, uint64_t correlation,
                                          uint64_t argument0, uint64_t argument1) {
    if (recording()) {
        recordInstantEvent(category, name, correlation, argument0, argument1);
    }
}

void StateRecorder::recordCounter(const char* name, double value, uint64_t correlation, uint64_t argument0,
                                  uint64_t argument1) {
    if (!recording()) {
        return;
    }
    const uint64_t interval = record_.settings.counterInterval;
    if (correlation != 0 && correlation % interval != 0 && !isNeverThinnedCounter(viewOf(name))) {
        return;
    }
    Event event = eventNow(record_, PerformanceCategory::Counter, EventKind::Counter, name, correlation, argument0,
                           argument1);
    event.value = value;
    appendEvent(record_, event, false);
}

void StateRecorder::setMetadata(const char* key, const char* value) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(record_.metadataMutex);
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    const std::string_view keyText = viewOf(key), valueText = viewOf(value);
    auto& metadata = record_.metadata;
    const auto present = key != nullptr ? metadata.find(std::string(keyText)) : metadata.end();
    const bool acceptable = key != nullptr && value != nullptr && keyText.size() <= kMetadataKeyBytes &&
                            valueText.size() <= kMetadataValueBytes && validUTF8(keyText, true) &&
                            validUTF8(valueText, true) && (present != metadata.end() || metadata.size() < kMetadataKeys) &&
                            !(present != metadata.end() && isFixedMetadataKey(keyText) && present->second != valueText);
    if (!acceptable) {
        record_.invalidEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (present != metadata.end()) {
        present->second = valueText;
    } else {
        metadata.emplace(keyText, valueText);
    }
}

void StateRecorder::setThreadName(const char* name) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    const std::string_view text = viewOf(name);
    if (!validEventName(text)) {
        record_.invalidEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t id = passiveThreadId(record_);
    if (id > record_.settings.maxThreads || id > kThreadNameEntries ||
        record_.threadNameSet[id - 1].load(std::memory_order_acquire) != 0) {
        return;
    }
    // Only this thread names its own id.
    std::memcpy(record_.threadNames[id - 1], text.data(), text.size());
    record_.threadNames[id - 1][text.size()] = '\0';
    record_.threadNameSet[id - 1].store(1, std::memory_order_release);
}

void StateRecorder::registerRenderWorker(uint64_t workerId, const char* name, uint64_t queueId, uint64_t secondQueueId,
                                         uint32_t commandListType) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    InFlightProducer inFlight(record_);
    const std::string_view text = viewOf(name);
    if (text.size() >= kRenderWorkerNameBytes || !validUTF8(text, false)) {
        record_.invalidEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t index = record_.renderWorkerCount.fetch_add(1, std::memory_order_relaxed);
    if (index >= kRenderWorkerEntries) {
        record_.renderWorkerOverflow.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    RenderWorkerEntry& entry = record_.renderWorkers[index];
    entry.workerId = workerId;
    entry.queueId = queueId;
    entry.secondQueueId = secondQueueId;
    entry.commandListType = commandListType;
    std::memcpy(entry.name, text.data(), text.size());
    entry.name[text.size()] = '\0';
}

// The audio stream profile's operations are in audio_stream_profile.cpp.

void StateRecorder::recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation,
                                            uint64_t argument0, uint64_t argument1) {
    record_.attachments.recordGroupInstant(group, name, correlation, argument0, argument1);
}

bool StateRecorder::queueAttachment(AttachmentRequest& request) {
    return record_.attachments.queue(request);
}

uint64_t StateRecorder::beginAttachmentGroup(uint64_t key, uint64_t detail) {
    return record_.attachments.beginGroup(key, detail);
}

void StateRecorder::sealAttachmentGroup(uint64_t group, bool ok) {
    record_.attachments.seal(group, ok);
}

void StateRecorder::drainAttachments() {
    record_.attachments.drain();
}

} // namespace RE64
