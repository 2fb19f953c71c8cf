#pragma once

// GPU ticks to nanoseconds, shared by the clock calibration of a queue and the timestamp queries,
// so calibrated GPU times and query results are on one scale. The driver's tick period (a float,
// nanoseconds per tick) is quantised to 16.16 fixed point and every product is taken in 128 bits;
// a result that does not fit in 64 bits is refused rather than cut.

#include "rhi/render_types.hpp"

#include <cstdint>
#include <optional>

namespace rhi {

// trunc(period x 65536); nullopt for a period outside [2^-16, 2^48) (NaN included).
std::optional<uint64_t> quantiseTimestampPeriod(float period);

// (ticks x factor) >> 16; nullopt when that exceeds 64 bits.
std::optional<uint64_t> ticksToNanoseconds(uint64_t ticks, uint64_t factor);

// One calibrated pair as the driver read it.
struct CalibratedReading {
    uint64_t gpuTicks = 0;
    uint64_t hostNanoseconds = 0;
    uint64_t maxDeviation = 0;   // nanoseconds; 0 means the driver gave no bound
    uint32_t timestampValidBits = 0;
    float timestampPeriod = 0.0f; // nanoseconds per tick
};

// Fills the GPU and host times, the deviation, the valid bits, the wrap period and the period
// error from the reading. False, with only the valid bits filled in, when the reading cannot be
// converted: valid bits outside 1..64, no deviation bound, an unusable period, or a
// wrap period or GPU time beyond 64 bits. Host frequency and domain are the caller's.
bool fillCalibration(const CalibratedReading& reading, ProfileClockCalibration& calibration);

} // namespace rhi
