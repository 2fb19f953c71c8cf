#include "profiler_observation.hpp"

#include "checkpoint_thread.hpp"
#include "profiler_state.hpp"

#include <system_error>

namespace RE64 {

namespace {

// The observation threads' starts. The host resources and the control folder's commands are not
// recorded yet, so these start nothing.
void startHostObservation(ProfilerState&) {}
void startControlObservation(ProfilerState&) {}

} // namespace

void startObservation(ProfilerState& record) {
    if (record.mode == ProfilerMode::Detailed) {
        startCheckpointObservation(record);
        if (record.settings.hostObservationRequested) {
            startHostObservation(record);
        }
    }
    if (!record.controlPath.empty()) {
        std::error_code error;
        std::filesystem::create_directories(record.controlPath, error);
        if (error) {
            record.invalidEvents.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        startControlObservation(record);
    }
}

void PerformanceProfiler::finish() {
    // Only the first call may finish the run; the end-of-run reports are not written yet, but the
    // journal's last pass drains what the producers stored.
    ProfilerState& record = state();
    if (record.finished.exchange(true)) {
        return;
    }
    stopCheckpointObservation(record);
}

} // namespace RE64
