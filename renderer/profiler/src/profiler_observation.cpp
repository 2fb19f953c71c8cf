#include "profiler_observation.hpp"

#include "checkpoint_thread.hpp"
#include "control_directory.hpp"
#include "host_resources.hpp"
#include "profiler_state.hpp"
#include "run_finish.hpp"

#include <cstdio>

namespace RE64 {

void startObservation(ProfilerState& record) {
    if (record.mode == ProfilerMode::Detailed) {
        startCheckpointObservation(record);
        if (record.settings.hostObservationRequested) {
            startHostObservation(record);
        }
    }
    if (!record.controlPath.empty()) {
        const ControlFolderClaim claim = claimControlDirectory(record.controlPath);
        if (claim != ControlFolderClaim::Claimed) {
            // Recording goes on without a control thread.
            record.invalidEvents.fetch_add(1, std::memory_order_relaxed);
            if (claim == ControlFolderClaim::Refused) {
                std::fprintf(stderr, "RE64_PROFILE control_directory_refused=1 path=%s\n", record.controlPath.c_str());
                std::fflush(stderr);
            }
            return;
        }
        startControlObservation(record);
    }
}

void stopObservation(ProfilerState& record) {
    stopControlObservation(record);
    stopHostObservation(record);
    stopCheckpointObservation(record);
}

void PerformanceProfiler::finish() {
    finishRun(state());
}

} // namespace RE64
