// The profiling interval the render side reads from RE64_PROFILE_INTERVAL.

#include <gtest/gtest.h>

#include <string>

#include "re64/workload_queue.hpp"

namespace {

TEST(WorkloadProfileInterval, OnlyDecimalIntervalsFromThirtyToOneMillion) {
    struct Case {
        const char* text;
        uint64_t interval;
    };
    const Case cases[] = {
        {"30", 30},
        {"1000000", 1000000},
        {"120", 120},
        {"29", 0},
        {"1000001", 0},
        {"", 0},
        {"30x", 0},
        {" 30", 0},
        {"-30", 0},
        {"99999999999999999999999", 0}, // overflows 64 bits
        {"18446744073709551646", 0},    // wraps to 30 when overflow goes unchecked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(RE64::WorkloadQueue::profileIntervalFrom(c.text), c.interval);
    }
    EXPECT_EQ(RE64::WorkloadQueue::profileIntervalFrom(nullptr), 0u);
}

} // namespace
