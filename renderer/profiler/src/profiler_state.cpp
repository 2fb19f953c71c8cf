#include "profiler_state.hpp"

#include "checkpoint_thread.hpp"
#include "producer_threads.hpp"
#include "profiler_observation.hpp"
#include "state_recorder.hpp"

#include <cstdlib>
#include <ctime>

namespace RE64 {

namespace {

std::atomic<uint64_t> nextSerial{1};

// The program's record once built (release), and the lock its first callers wait on.
std::atomic<ProfilerState*> programRecord{nullptr};
std::mutex buildMutex;

ProfilerState& buildProgramRecord() {
    std::lock_guard lock(buildMutex);
    if (ProfilerState* built = programRecord.load(std::memory_order_acquire)) {
        return *built;
    }
    // Never destroyed: producers may record until the process ends.
    auto* record = new ProfilerState();
    if (startUp(*record, processEnvironment())) {
        std::atexit(&PerformanceProfiler::finish);
        std::at_quick_exit(&PerformanceProfiler::finish);
        PerformanceProfiler::installRecorder(new StateRecorder(*record));
    }
    programRecord.store(record, std::memory_order_release);
    return *record;
}

} // namespace

uint64_t steadyNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
}

ProfilerState::ProfilerState()
    : serial(nextSerial.fetch_add(1, std::memory_order_relaxed)), originSteadyNs(steadyNanoseconds()) {
    registerLiveRecord(serial);
}

ProfilerState::~ProfilerState() {
    stopObservation(*this);
    unregisterLiveRecord(serial);
}

ProfilerState& state() {
    ProfilerState* record = programRecord.load(std::memory_order_acquire);
    if (record == nullptr) [[unlikely]] {
        record = &buildProgramRecord();
    }
    if (record->enabled.load(std::memory_order_acquire) &&
        !record->observationStarted.load(std::memory_order_relaxed) &&
        !record->observationStarted.exchange(true, std::memory_order_acq_rel)) [[unlikely]] {
        startObservation(*record);
    }
    return *record;
}

std::unique_ptr<ProfilerState> buildProfilerState(const EnvironmentLookup& environment) {
    auto record = std::make_unique<ProfilerState>();
    startUp(*record, environment);
    return record;
}

uint64_t nowNanoseconds(const ProfilerState& record) {
    if (!record.enabled.load(std::memory_order_acquire)) {
        return 0;
    }
    return steadyNanoseconds() - record.originSteadyNs;
}

namespace ProfilerTesting {

void forgetStateInChild() {
    // The parent's record stays allocated and held from here: a child that leaves through exit, to
    // run the profiler's own end of run, must not report it as a leak.
    static ProfilerState* volatile parentRecord = nullptr; // volatile: a store nobody reads stays
    parentRecord = programRecord.exchange(nullptr, std::memory_order_acq_rel);
    PerformanceProfiler::installRecorder(nullptr);
}

} // namespace ProfilerTesting

} // namespace RE64
