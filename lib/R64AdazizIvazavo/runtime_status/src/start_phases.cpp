#include "recomp/start_phases.hpp"

#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace recomp::start_phases {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex timeline_mutex;           // guards the fields below; a leaf lock
bool under_way = false;              // between a request and its finish or abandon
Clock::time_point requested_at;      // the request
std::string phase;                   // empty before the first phase
Clock::time_point phase_started_at;  // the current phase's start

int64_t milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// Writes the current phase's line; the caller holds timeline_mutex.
void end_phase_locked(Clock::time_point now) {
    if (!phase.empty()) {
        std::fprintf(stderr, "DWG_START phase=%s ms=%" PRId64 "\n", phase.c_str(), milliseconds(now - phase_started_at));
        std::fflush(stderr);
    }
    phase.clear();
}

} // namespace

void request() {
    std::lock_guard lock(timeline_mutex);
    under_way = true;
    requested_at = Clock::now();
    phase.clear();
}

void begin(std::string_view next) {
    std::lock_guard lock(timeline_mutex);
    const Clock::time_point now = Clock::now();
    if (!under_way) {
        under_way = true;
        requested_at = now;
    }
    end_phase_locked(now);
    phase = next;
    phase_started_at = now;
}

void finish() {
    std::lock_guard lock(timeline_mutex);
    if (!under_way) {
        return;
    }
    const Clock::time_point now = Clock::now();
    end_phase_locked(now);
    std::fprintf(stderr, "DWG_START phase=total ms=%" PRId64 "\n", milliseconds(now - requested_at));
    std::fflush(stderr);
    under_way = false;
}

void abandon() {
    std::lock_guard lock(timeline_mutex);
    if (!under_way) {
        return;
    }
    end_phase_locked(Clock::now());
    under_way = false;
}

std::optional<Current> current() {
    std::lock_guard lock(timeline_mutex);
    if (!under_way || phase.empty()) {
        return std::nullopt;
    }
    return Current{phase, Clock::now() - phase_started_at};
}

} // namespace recomp::start_phases
