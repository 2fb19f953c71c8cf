#include "state_recorder.hpp"

#include <algorithm>

namespace RE64 {

bool StateRecorder::recording() const {
    return record_.enabled.load(std::memory_order_acquire) && record_.capturing.load(std::memory_order_acquire);
}

uint32_t StateRecorder::mode() const {
    return static_cast<uint32_t>(record_.mode);
}

bool StateRecorder::enabled() const {
    return recording();
}

uint64_t StateRecorder::nowNanoseconds() const {
    return RE64::nowNanoseconds(record_);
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

void StateRecorder::noteBackendFenceStatusQuery() {
    record_.backendFenceStatusQueries.fetch_add(1, std::memory_order_relaxed);
}

void StateRecorder::noteGPUQueryCommand(uint64_t count) {
    record_.gpuQueryCommands.fetch_add(count, std::memory_order_relaxed);
}

// The recording operations and their acceptance policy are not built yet.
void StateRecorder::setMetadata(const char*, const char*) {}
void StateRecorder::recordCriticalInstant(PerformanceCategory, const char*, uint64_t, uint64_t, uint64_t) {}
void StateRecorder::recordInstant(PerformanceCategory, const char*, uint64_t, uint64_t, uint64_t) {}
void StateRecorder::setThreadName(const char*) {}
void StateRecorder::recordDuration(PerformanceCategory, const char*, uint64_t, uint64_t, uint64_t, uint64_t,
                                   uint64_t) {}
void StateRecorder::recordCounter(const char*, double, uint64_t, uint64_t, uint64_t) {}
void StateRecorder::recordGPUDuration(const char*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t) {}
void StateRecorder::registerRenderWorker(uint64_t, const char*, uint64_t, uint64_t, uint32_t) {}
void StateRecorder::recordRuntimeGraphicsTaskSubmitted(uint64_t, uint32_t) {}
void StateRecorder::recordRuntimeGraphicsTaskStarted(uint64_t, uint32_t) {}
void StateRecorder::recordRuntimeGraphicsTaskCompleted(uint64_t, uint32_t) {}
void StateRecorder::recordRuntimeVI(uint64_t, uint64_t, bool) {}
void StateRecorder::observeGuestVI(dazaredovir::diagnostic_vi::Event, uint64_t, uint32_t, uint32_t, uint32_t) {}
void StateRecorder::audioStart(uint64_t, uint32_t, uint32_t) {}
void StateRecorder::audioStop(uint64_t) {}
void StateRecorder::audioPhase(uint64_t, uint32_t) {}
void StateRecorder::audioProduced(uint64_t, uint64_t, uint64_t) {}
void StateRecorder::audioCallbackBegin(uint64_t, uint64_t, uint64_t, uint64_t) {}
void StateRecorder::audioCallbackEnd(uint64_t, uint64_t, uint64_t) {}

} // namespace RE64
