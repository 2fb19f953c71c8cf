#pragma once

// Time since a starting point, on the wall clock of RE64::Timer.

#include "re64/common/timer.hpp"

#include <cstdint>

namespace RE64 {

class ElapsedTimer {
public:
    ElapsedTimer();
    void reset();
    int64_t elapsedMicroseconds() const;
    double elapsedMilliseconds() const;
    double elapsedSeconds() const;

private:
    Timer::TimePoint start;
};

} // namespace RE64
