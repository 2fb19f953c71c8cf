// The settings as start-up reads them: rules, defaults, bounds and the mode they choose, on records
// started in this process from tables of settings.
#include "profiler_world.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using profiler_test::Settings;
using profiler_test::smallStores;
using profiler_test::StartedRecord;
using RE64::ProfilerMode;

class ProfilerSettings : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-settings"};
};

struct IntegerCase {
    const char* variable;
    const char* value;
    uint64_t RE64::ProfilerSettings::*field;
    uint64_t expected;
};

TEST_F(ProfilerSettings, IntegersFallBackWhenMalformedAndAreClampedToTheirBounds) {
    const IntegerCase cases[] = {
        {"RE64_PROFILE_MAX_THREADS", "1", &RE64::ProfilerSettings::maxThreads, 2},
        {"RE64_PROFILE_MAX_THREADS", "0", &RE64::ProfilerSettings::maxThreads, 128},
        {"RE64_PROFILE_MAX_THREADS", "12x", &RE64::ProfilerSettings::maxThreads, 128},
        {"RE64_PROFILE_MAX_THREADS", " 12", &RE64::ProfilerSettings::maxThreads, 128},
        {"RE64_PROFILE_MAX_THREADS", "+12", &RE64::ProfilerSettings::maxThreads, 128},
        {"RE64_PROFILE_MAX_THREADS", "99999999999999999999", &RE64::ProfilerSettings::maxThreads, 128},
        {"RE64_PROFILE_MAX_THREADS", "9999", &RE64::ProfilerSettings::maxThreads, 512},
        {"RE64_PROFILE_MAX_INCIDENTS", "0", &RE64::ProfilerSettings::maxIncidents, 16},
        {"RE64_PROFILE_MAX_INCIDENTS", "100", &RE64::ProfilerSettings::maxIncidents, 64},
        {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "1", &RE64::ProfilerSettings::journalIntervalMs, 25},
        {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "100000", &RE64::ProfilerSettings::journalIntervalMs, 5000},
        {"RE64_PROFILE_CHECKPOINT_INTERVAL_MS", "10", &RE64::ProfilerSettings::checkpointIntervalMs, 1000},
        {"RE64_PROFILE_CHECKPOINT_INTERVAL_MS", "", &RE64::ProfilerSettings::checkpointIntervalMs, 5000},
        {"RE64_PROFILE_WARMUP_FRAMES", "0", &RE64::ProfilerSettings::warmupFrames, 0},
        {"RE64_PROFILE_MIN_DURATION_US", "7", &RE64::ProfilerSettings::minDurationNs, 7000},
        {"RE64_PROFILE_MIN_DURATION_US", "18446744073709551615", &RE64::ProfilerSettings::minDurationNs,
         18'446'744'073'709'551'000ull},
        {"RE64_PROFILE_DURATION_INTERVAL", "0", &RE64::ProfilerSettings::durationInterval, 16},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << "=\"" << c.value << '"');
        StartedRecord record(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}, {c.variable, c.value}}));
        ASSERT_TRUE(record->enabled);
        EXPECT_EQ(record->settings.*c.field, c.expected);
    }
}

TEST_F(ProfilerSettings, TheBudgetIsUsedOnlyWhenWholeFiniteAndPositiveAndGivesTheSlowDuration) {
    struct Case {
        const char* value;
        double budgetMs;
        uint64_t slowDurationNs;
    } const cases[] = {
        {"0.0001", 0.001, 1500},     {"5ms", 16.667, 25'000'500}, {"abc", 16.667, 25'000'500},
        {"-3", 16.667, 25'000'500}, {"inf", 16.667, 25'000'500}, {"8.333", 8.333, 12'499'500},
        {"5000", 1000.0, 1'500'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StartedRecord record(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_BUDGET_MS", c.value}}));
        ASSERT_TRUE(record->enabled);
        EXPECT_DOUBLE_EQ(record->settings.budgetMs, c.budgetMs);
        EXPECT_EQ(record->settings.slowDurationNs, c.slowDurationNs);
    }
}

TEST_F(ProfilerSettings, TheSmallestStreamBudgetGivesOneSlotOfSixtyFourEvents) {
    StartedRecord record(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"},
                                               {"RE64_PROFILE_STREAM_BYTES", "11776"},
                                               {"RE64_PROFILE_MAX_THREADS", "128"}}));
    ASSERT_TRUE(record->enabled);
    const RE64::DetailedLayout layout = RE64::detailedLayout(record->settings);
    EXPECT_EQ(layout.slots, 1u);
    EXPECT_EQ(layout.streamCapacityPerSlot, 64u);
    EXPECT_EQ(record->metadata.at("producer_storage_slots"), "1");
    EXPECT_EQ(record->metadata.at("producer_stream_capacity_per_slot"), "64");
    EXPECT_EQ(record->metadata.at("producer_retained_arena_bytes"), std::to_string(1024 * 184));
}

struct ModeCase {
    const char* label;
    Settings settings;
    ProfilerMode mode;
    bool lowOverhead;
    bool gpuInstrumentation;
};

TEST_F(ProfilerSettings, TheModeFollowsTheModeSettingGeometryLowOverheadAndTheGpuRequest) {
    const ModeCase cases[] = {
        {"nothing but the output", {}, ProfilerMode::Passive, false, false},
        {"passive with geometry", {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_GEOMETRY", "1"}},
         ProfilerMode::Detailed, false, false},
        {"low overhead 0 without a mode", {{"RE64_PROFILE_LOW_OVERHEAD", "0"}}, ProfilerMode::Detailed, false, false},
        {"low overhead 1 without a mode", {{"RE64_PROFILE_LOW_OVERHEAD", "1"}}, ProfilerMode::Detailed, true, false},
        {"low overhead with passive", {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_LOW_OVERHEAD", "1"}},
         ProfilerMode::Passive, true, false},
        {"gpu mode", {{"RE64_PROFILE_MODE", "gpu"}}, ProfilerMode::Gpu, false, true},
        {"passive asking for draw detail", {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_DRAW_DETAIL", "1"}},
         ProfilerMode::Gpu, false, true},
        {"detailed asking for the GPU", {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_GPU", "yes"}},
         ProfilerMode::Detailed, false, true},
        {"detailed with the GPU flag off", {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_GPU", "0"}},
         ProfilerMode::Detailed, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        StartedRecord record(folder_, smallStores(c.settings));
        ASSERT_TRUE(record->enabled);
        EXPECT_EQ(record->mode, c.mode);
        EXPECT_EQ(record->settings.lowOverhead, c.lowOverhead);
        EXPECT_EQ(record->settings.gpuInstrumentation, c.gpuInstrumentation);
        const auto policy = nlohmann::json::parse(record->metadata.at("observation_policy"));
        EXPECT_EQ(policy["capture_mode"], RE64::modeName(c.mode));
    }
}

TEST_F(ProfilerSettings, PassiveAndGpuModesRelaxTheFiltersAndSizeTheRingFromTheEventCapacity) {
    for (const char* mode : {"passive", "gpu"}) {
        SCOPED_TRACE(mode);
        StartedRecord record(folder_, {{"RE64_PROFILE_MODE", mode},
                                       {"RE64_PROFILE_EVENT_CAPACITY", "2048"},
                                       {"RE64_PROFILE_MIN_DURATION_US", "900"},
                                       {"RE64_PROFILE_DURATION_INTERVAL", "4"},
                                       {"RE64_PROFILE_COUNTER_INTERVAL", "4"},
                                       {"RE64_PROFILE_GPU_INTERVAL", "5"},
                                       {"RE64_PROFILE_GPU_FRAME_INTERVAL", "3"}});
        ASSERT_TRUE(record->enabled);
        EXPECT_EQ(record->settings.minDurationNs, 0u);
        EXPECT_EQ(record->settings.durationInterval, 1u);
        EXPECT_EQ(record->settings.counterInterval, 1u);
        EXPECT_EQ(record->settings.maxEvents, 2048u);
        EXPECT_EQ(record->settings.gpuFrameSampleInterval, 5u) << "the passive modes' own interval";
        EXPECT_EQ(record->metadata.at("duration_sampler_maximum_bytes"), "0");
    }
    StartedRecord detailed(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_GPU_INTERVAL", "5"}}));
    EXPECT_EQ(detailed->settings.minDurationNs, 250'000u);
    EXPECT_EQ(detailed->settings.durationInterval, 16u);
    EXPECT_EQ(detailed->settings.gpuFrameSampleInterval, 1u);
    EXPECT_EQ(detailed->metadata.at("duration_sampler_maximum_bytes"), std::to_string(128 * 14'336));
    StartedRecord lowOverhead(folder_, smallStores({{"RE64_PROFILE_LOW_OVERHEAD", "1"}}));
    EXPECT_EQ(lowOverhead->settings.gpuFrameSampleInterval, 8u);
}

TEST_F(ProfilerSettings, TheSessionIdIsDerivedUnlessAnAcceptableOneIsGiven) {
    StartedRecord derived(folder_, smallStores());
    const auto& metadata = derived->metadata;
    EXPECT_EQ(metadata.at("session_id"), metadata.at("process_id") + ":" + metadata.at("process_start_ticks") + ":" +
                                             metadata.at("steady_origin_ns"));
    EXPECT_FALSE(metadata.at("process_start_ticks").empty());
    const std::string longest(128, 's');
    struct Case {
        std::string given;
        bool kept;
    } const cases[] = {{"my-session", true}, {longest, true}, {longest + "s", false}, {"bad\xC0\x80", false},
                       {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        StartedRecord record(folder_, smallStores({{"RE64_PROFILE_SESSION_ID", c.given}}));
        const auto& own = record->metadata;
        EXPECT_EQ(own.at("session_id"), c.kept ? c.given
                                               : own.at("process_id") + ":" + own.at("process_start_ticks") + ":" +
                                                     own.at("steady_origin_ns"));
    }
}

} // namespace
