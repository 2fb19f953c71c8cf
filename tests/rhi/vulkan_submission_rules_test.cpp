// The rules of submission that need no GPU: the pipeline stages a wait covers on devices with and
// without geometry shaders or ray tracing, the profiling-interval switch, and the fixed-point tick
// conversion that clock calibration and timestamp queries share.
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_submission_trace.hpp"
#include "rhi/vulkan_timestamps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace Stage = rhi::RenderBarrierStage;

TEST(VulkanSubmissionRules, WaitStagesFollowTheDeviceCapabilities) {
    struct Case {
        rhi::RenderBarrierStages stages;
        bool geometryShader;
        bool raytracing;
        VkPipelineStageFlags expected;
    };
    const Case cases[] = {
        {Stage::NONE, true, true, 0x0},
        {Stage::GRAPHICS, false, false, 0x78E},
        {Stage::GRAPHICS, true, false, 0x7CE},
        {Stage::GRAPHICS, false, true, 0x78E},
        {Stage::COMPUTE, false, false, 0x800},
        {Stage::COMPUTE, true, true, 0x2200800},
        {Stage::COPY, true, true, 0x1000},
        {Stage::COMPUTE | Stage::COPY, false, true, 0x2201800},
        {Stage::GRAPHICS | Stage::COMPUTE | Stage::COPY, false, false, 0x1F8E},
        {Stage::GRAPHICS | Stage::COMPUTE | Stage::COPY, true, true, 0x2201FCE},
        {0x8, true, true, 0x0}, // no stage of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stages " + std::to_string(c.stages) + " geometry " + std::to_string(c.geometryShader) +
                     " ray tracing " + std::to_string(c.raytracing));
        rhi::RenderDeviceCapabilities capabilities;
        capabilities.geometryShader = c.geometryShader;
        capabilities.raytracing = c.raytracing;
        EXPECT_EQ(rhi::toVkWaitStages(c.stages, capabilities), c.expected);
    }
}

TEST(VulkanSubmissionRules, ProfilingIntervalSwitchesTimingOnlyWithinItsRange) {
    struct Case {
        const char* text;
        bool on;
    };
    const Case cases[] = {
        {"29", false},
        {"30", true},
        {"1000000", true},
        {"1000001", false},
        {"30x", false},
        {"", false},
        {nullptr, false},
        {"123456789012345678901", false}, // 21 digits: beyond 64 bits
        {"18446744073709551616", false},  // 2^64
        {"18446744073709551615", false},  // fits, but far above the range
        {"0030", true},
        {"+30", false},
        {" 30", false},
        {"-30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
        EXPECT_EQ(rhi::profileIntervalValid(c.text), c.on);
    }
}

// One table for both users of the conversion: a timestamp query converts ticks with the factor
// alone, a calibration also masks to the valid bits and derives the wrap period.
TEST(VulkanSubmissionRules, TicksBecomeNanosecondsThroughTheQuantisedPeriod) {
    constexpr uint64_t refused = UINT64_MAX;
    struct Case {
        const char* name;
        float period;
        uint32_t validBits;
        uint64_t ticks;
        uint64_t factor;      // `refused` when the period is refused
        uint64_t queryValue;  // ticks x factor >> 16 unmasked; `refused` beyond 64 bits
        bool calibrated;
        uint64_t gpuNanoseconds;
        uint64_t wrapPeriod;
    };
    const float below = std::nextafter(std::ldexp(1.0f, -16), 0.0f);
    const float largest = std::nextafter(std::ldexp(1.0f, 48), 0.0f); // 2^48 - 2^24
    const uint64_t largestFactor = (uint64_t(1) << 48) - (uint64_t(1) << 24);
    const Case cases[] = {
        {"period 1.0 keeps the ticks", 1.0f, 64, 123456, 65536, 123456, true, 123456, 0},
        {"52.08333 ns", 52.08333f, 64, 1000000, 3413333, 52083328, true, 52083328, 0},
        {"smallest period", std::ldexp(1.0f, -16), 64, 5 * 65536 + 3, 1, 5, true, 5, 0},
        {"below the smallest", below, 64, 1000, refused, refused, false, 0, 0},
        {"largest below 2^48", largest, 64, 1, largestFactor << 16, largestFactor, true, largestFactor, 0},
        {"2^48", std::ldexp(1.0f, 48), 64, 1, refused, refused, false, 0, 0},
        {"zero", 0.0f, 64, 1, refused, refused, false, 0, 0},
        {"negative", -1.0f, 64, 1, refused, refused, false, 0, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 64, 1, refused, refused, false, 0, 0},
        {"infinity", std::numeric_limits<float>::infinity(), 64, 1, refused, refused, false, 0, 0},
        {"36 bits mask and wrap", 1.0f, 36, (uint64_t(0xFF) << 40) | 0x123456789, 65536,
         (uint64_t(0xFF) << 40) | 0x123456789, true, 0x123456789, uint64_t(1) << 36},
        {"36 bits at 52.08333 ns", 52.08333f, 36, uint64_t(1) << 36, 3413333, uint64_t(3413333) << 20, true, 0,
         3579139063808},
        {"63 bits wrap at 2^63", 1.0f, 63, uint64_t(1) << 63, 65536, uint64_t(1) << 63, true, 0, uint64_t(1) << 63},
        {"63 bits wrap beyond 64 bits", 4.0f, 63, 3, 262144, 12, false, 0, 0},
        {"product just fits", 2.0f, 64, (uint64_t(1) << 63) - 1, 131072, UINT64_MAX - 1, true, UINT64_MAX - 1, 0},
        {"product beyond 64 bits", 2.0f, 64, uint64_t(1) << 63, 131072, refused, false, 0, 0},
        {"no valid bits", 1.0f, 0, 7, 65536, 7, false, 0, 0},
        {"65 valid bits", 1.0f, 65, 7, 65536, 7, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto factor = rhi::quantiseTimestampPeriod(c.period);
        EXPECT_EQ(factor.value_or(refused), c.factor);
        if (factor) {
            EXPECT_EQ(rhi::ticksToNanoseconds(c.ticks, *factor).value_or(refused), c.queryValue);
        }

        rhi::CalibratedReading reading;
        reading.gpuTicks = c.ticks;
        reading.hostNanoseconds = 777;
        reading.maxDeviation = 3;
        reading.timestampValidBits = c.validBits;
        reading.timestampPeriod = c.period;
        rhi::ProfileClockCalibration calibration;
        EXPECT_EQ(rhi::fillCalibration(reading, calibration), c.calibrated);
        EXPECT_EQ(calibration.timestampValidBits, c.validBits);
        if (c.calibrated) {
            EXPECT_EQ(calibration.gpuTimestamp, c.gpuNanoseconds);
            EXPECT_EQ(calibration.wrapPeriod, c.wrapPeriod);
            EXPECT_EQ(calibration.hostTimestamp, 777u);
            EXPECT_EQ(calibration.maxDeviation, 3u);
            EXPECT_TRUE(calibration.maxDeviationValid);
            EXPECT_GE(calibration.periodError, 0.0);
        } else {
            EXPECT_FALSE(calibration.maxDeviationValid);
            EXPECT_EQ(calibration.gpuTimestamp, 0u);
        }
    }

    // The period error is what quantisation cut off, in parts per billion.
    rhi::CalibratedReading reading;
    reading.maxDeviation = 1;
    reading.timestampValidBits = 64;
    reading.timestampPeriod = 1.00001f; // 1.0000100135803223 as a float; quantised to exactly 1
    rhi::ProfileClockCalibration calibration;
    ASSERT_TRUE(rhi::fillCalibration(reading, calibration));
    EXPECT_NEAR(calibration.periodError, 10013.5803, 0.001);
    reading.timestampPeriod = 52.08333f; // exactly 3413333 / 65536
    ASSERT_TRUE(rhi::fillCalibration(reading, calibration));
    EXPECT_EQ(calibration.periodError, 0.0);

    // No deviation bound: the pair cannot be trusted.
    reading.maxDeviation = 0;
    EXPECT_FALSE(rhi::fillCalibration(reading, calibration = {}));
}

} // namespace
