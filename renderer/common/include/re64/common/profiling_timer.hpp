#pragma once

// A ring of recent durations in milliseconds, for plots and averages. The ring must hold at least
// one slot whenever a sample is logged or the average is taken (std::logic_error otherwise).

#include "re64/common/timer.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace RE64 {

class ProfilingTimer {
public:
    ProfilingTimer() = default;
    explicit ProfilingTimer(uint32_t count);

    // Replaces the ring by `count` zero samples. The index is kept, so the ring must stay longer than
    // it (std::invalid_argument otherwise).
    void setCount(uint32_t count);
    // Forgets the time accumulated for the sample being measured.
    void reset();
    void start();
    // Adds the time since start to the sample being measured and stops measuring.
    void end();
    // Stores the accumulated time (which is kept) in the next slot.
    void log();
    void log(double milliseconds);
    // Stores the time since start plus the accumulated time and starts the next measurement at
    // once. Without a running measurement the sample starts now, so it is about 0.
    void logAndRestart();

    // A measurement is open: started and not yet ended.
    bool running() const { return startTime.has_value(); }
    uint32_t index() const { return nextIndex; }
    uint32_t size() const { return uint32_t(samples.size()); }
    const double* data() const { return samples.data(); }
    double average() const;
    // Zeroes every sample, the index and the accumulated time; the length stays.
    void clear();

private:
    void store(double milliseconds);

    std::vector<double> samples;
    uint32_t nextIndex = 0;
    double accumulated = 0.0;
    std::optional<Timer::TimePoint> startTime;
};

} // namespace RE64
