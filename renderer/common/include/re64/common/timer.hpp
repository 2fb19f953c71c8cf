#pragma once

// Wall-clock reads, microsecond intervals and a sleep that wakes on its deadline rather than after it.

#include <chrono>
#include <cstdint>

namespace RE64 {

class Timer {
public:
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

    // Nothing to prepare on this platform; kept so that the application's start-up reads the same everywhere.
    static void initialize();
    static TimePoint current();
    // Microseconds from begin to end, truncated toward zero (negative when end is earlier).
    static int64_t deltaMicroseconds(TimePoint begin, TimePoint end);
    // Sleeps in 100 µs steps while more than this thread's estimate of such a step remains, then
    // spins to the deadline. Never returns before the deadline.
    static void preciseSleepUntil(TimePoint deadline);

    // The calling thread's current estimate of one 100 µs sleep, in seconds.
    static double sleepEstimate();
};

} // namespace RE64
