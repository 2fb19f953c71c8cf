#include "rhi/vulkan_timestamps.hpp"

#include <cmath>

namespace rhi {

namespace {

constexpr double fixedOne = 65536.0;

std::optional<uint64_t> fitting(unsigned __int128 value) {
    if (value > UINT64_MAX) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(value);
}

} // namespace

std::optional<uint64_t> quantiseTimestampPeriod(float period) {
    const double p = period;
    // Written so that NaN fails too.
    if (!(p >= std::ldexp(1.0, -16) && p < std::ldexp(1.0, 48))) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(p * fixedOne); // exact: a float times a power of two, truncated
}

std::optional<uint64_t> ticksToNanoseconds(uint64_t ticks, uint64_t factor) {
    return fitting((static_cast<unsigned __int128>(ticks) * factor) >> 16);
}

bool fillCalibration(const CalibratedReading& reading, ProfileClockCalibration& calibration) {
    const uint32_t bits = reading.timestampValidBits;
    calibration.timestampValidBits = bits;
    if (bits < 1 || bits > 64 || reading.maxDeviation == 0) {
        return false;
    }
    const auto factor = quantiseTimestampPeriod(reading.timestampPeriod);
    if (!factor) {
        return false;
    }
    uint64_t ticks = reading.gpuTicks;
    uint64_t wrapPeriod = 0;
    if (bits < 64) {
        ticks &= (uint64_t(1) << bits) - 1;
        const auto wrap = fitting((static_cast<unsigned __int128>(1) << bits) * *factor >> 16);
        if (!wrap) {
            return false;
        }
        wrapPeriod = *wrap;
    }
    const auto gpu = ticksToNanoseconds(ticks, *factor);
    if (!gpu) {
        return false;
    }
    calibration.wrapPeriod = wrapPeriod;
    calibration.maxDeviationValid = true;
    calibration.maxDeviation = reading.maxDeviation;
    calibration.periodError = (double(reading.timestampPeriod) / (double(*factor) / fixedOne) - 1.0) * 1e9;
    calibration.gpuTimestamp = *gpu;
    calibration.hostTimestamp = reading.hostNanoseconds;
    return true;
}

} // namespace rhi
