#pragma once

// The steady clock of the texture cache's interval instrumentation, read only while it is on.

#include <chrono>
#include <cstdint>

namespace RE64::texture_timing {

inline uint64_t steadyNanoseconds() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Milliseconds of a nanosecond span as the "RE64_PROFILE" lines print them: whole microseconds first.
inline double milliseconds(uint64_t nanoseconds) {
    return double(nanoseconds / 1000) / 1000.0;
}

} // namespace RE64::texture_timing
