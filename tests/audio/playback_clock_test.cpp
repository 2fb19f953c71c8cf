#include <gtest/gtest.h>

#include <stdexcept>

#include "playback_clock.hpp"

namespace {

using dwg::audio::PlaybackClock;
using std::chrono::nanoseconds;

const PlaybackClock::TimePoint origin{std::chrono::seconds(1000)};

TEST(SilentClock, PlaysFortyEightThousandFramesASecondCarryingTheFraction) {
    struct Step {
        int64_t at_ns; // since the clock started
        uint64_t frames;
        uint64_t remainder;
    };
    // One frame lasts 20,833.3 ns.
    const Step steps[] = {
        {20'833, 0, 999'984'000},          // just short of a frame: carried
        {41'667, 2, 16'000},               // the carried fraction completes the first frame
        {1'000'041'667, 48'000, 16'000},   // one whole second
        {3'500'041'667, 120'000, 16'000},  // two and a half
        {3'500'041'667, 0, 16'000},        // no time, nothing played
        {3'500'062'500, 1, 0}, // 20,833 ns and the fraction make exactly one frame
    };
    PlaybackClock clock(origin);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at_ns);
        EXPECT_EQ(clock.take_frames(origin + nanoseconds(step.at_ns), 48000), step.frames);
        EXPECT_EQ(clock.remainder(), step.remainder);
    }
}

TEST(SilentClock, AFrozenClockPlaysNothingUntilResumed) {
    PlaybackClock clock(origin);
    clock.freeze(origin + std::chrono::milliseconds(10));
    EXPECT_EQ(clock.take_frames(origin + std::chrono::seconds(5), 48000), 480u);
    clock.resume(origin + std::chrono::seconds(6));
    EXPECT_EQ(clock.take_frames(origin + std::chrono::milliseconds(6020), 48000), 960u);
}

TEST(SilentClock, DevicePlaybackCountsAsConsumed) {
    PlaybackClock clock(origin);
    clock.take_frames(origin + nanoseconds(10'000), 48000); // leaves a fraction
    clock.mark_consumed(origin + std::chrono::seconds(2));
    EXPECT_EQ(clock.remainder(), 0u);
    EXPECT_EQ(clock.take_frames(origin + std::chrono::milliseconds(2001), 48000), 48u);
}

TEST(SilentClock, TimeBeforeTheAnchorIsALogicError) {
    PlaybackClock clock(origin);
    EXPECT_THROW(clock.take_frames(origin - nanoseconds(1), 48000), std::logic_error);
    clock.reset(origin + std::chrono::seconds(1), false);
    EXPECT_EQ(clock.consumed(), nanoseconds(0));
    EXPECT_THROW(clock.running(origin), std::logic_error);
}

} // namespace
