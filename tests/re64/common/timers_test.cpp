#include "re64/common/elapsed_timer.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/common/thread.hpp"
#include "re64/common/timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using RE64::ProfilingTimer;
using RE64::Timer;

double millisecondsBetween(Timer::TimePoint begin, Timer::TimePoint end) {
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

TEST(Timer, DeltaMicrosecondsTruncatesTowardZero) {
    struct Case {
        std::chrono::nanoseconds delta;
        int64_t microseconds;
    };
    const Case cases[] = {
        {0ns, 0},     {999ns, 0},   {1000ns, 1},   {1999ns, 1},      {-1999ns, -1},
        {-999ns, 0},  {-1000ns, -1}, {2001ns, 2},  {5s + 1500ns, 5000001}, {-3s, -3000000},
    };
    Timer::TimePoint base = Timer::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta.count());
        EXPECT_EQ(Timer::deltaMicroseconds(base, base + c.delta), c.microseconds);
        EXPECT_EQ(Timer::deltaMicroseconds(base + c.delta, base), c.microseconds == 0 ? 0 : -c.microseconds);
    }
}

TEST(Timer, CurrentFollowsTheSystemClock) {
    auto before = std::chrono::system_clock::now();
    Timer::TimePoint now = Timer::current();
    auto after = std::chrono::system_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(ElapsedTimer, MeasuresFromConstructionAndFromReset) {
    RE64::ElapsedTimer timer;
    RE64::Thread::sleepMilliseconds(5);
    int64_t first = timer.elapsedMicroseconds();
    EXPECT_GE(first, 5000);
    // The other units are the same count, later.
    EXPECT_GE(timer.elapsedMilliseconds(), double(first) / 1000.0);
    EXPECT_GE(timer.elapsedSeconds(), double(first) / 1000000.0);

    Timer::TimePoint before = Timer::current();
    timer.reset();
    int64_t sinceReset = timer.elapsedMicroseconds();
    EXPECT_LE(sinceReset, Timer::deltaMicroseconds(before, Timer::current()));
    EXPECT_LT(sinceReset, first);
}

TEST(ProfilingTimer, RingOverwritesItsOldestSlot) {
    ProfilingTimer timer(120);
    for (int i = 1; i <= 121; ++i) {
        timer.log(double(i));
    }
    EXPECT_EQ(timer.size(), 120u);
    EXPECT_EQ(timer.index(), 1u);
    EXPECT_EQ(timer.data()[0], 121.0);
    EXPECT_EQ(timer.data()[1], 2.0);
    EXPECT_EQ(timer.data()[119], 120.0);
}

TEST(ProfilingTimer, LogStoresTheAccumulatedTimeAndKeepsIt) {
    ProfilingTimer timer(4);
    timer.start();
    RE64::Thread::sleepMilliseconds(2);
    timer.end();
    timer.log();
    timer.log();
    EXPECT_GE(timer.data()[0], 2.0);
    EXPECT_EQ(timer.data()[0], timer.data()[1]);
    EXPECT_EQ(timer.index(), 2u);

    timer.reset();
    timer.log();
    EXPECT_EQ(timer.data()[2], 0.0);
}

TEST(ProfilingTimer, EndAddsToTheAccumulatedTime) {
    ProfilingTimer timer(2);
    for (int i = 0; i < 2; ++i) {
        timer.start();
        RE64::Thread::sleepMilliseconds(2);
        timer.end();
    }
    timer.log();
    EXPECT_GE(timer.data()[0], 4.0);
    // A second end without start adds nothing.
    timer.end();
    timer.log();
    EXPECT_EQ(timer.data()[1], timer.data()[0]);
}

TEST(ProfilingTimer, LogAndRestartWithoutStartStoresAboutZero) {
    ProfilingTimer timer(3);
    RE64::Thread::sleepMilliseconds(5); // time before the call must not count
    Timer::TimePoint before = Timer::current();
    timer.logAndRestart();
    Timer::TimePoint after = Timer::current();
    EXPECT_GE(timer.data()[0], 0.0);
    EXPECT_LE(timer.data()[0], millisecondsBetween(before, after));
    EXPECT_EQ(timer.index(), 1u);
}

TEST(ProfilingTimer, LogAndRestartAddsTheAccumulatedTimeAndStartsAgain) {
    ProfilingTimer timer(3);
    timer.log(7.0); // slot 0
    timer.start();
    RE64::Thread::sleepMilliseconds(2);
    timer.end();
    double accumulatedBound = 2.0;
    timer.start();
    RE64::Thread::sleepMilliseconds(3);
    Timer::TimePoint beforeRestart = Timer::current();
    timer.logAndRestart(); // slot 1
    EXPECT_GE(timer.data()[1], accumulatedBound + 3.0);

    // The next measurement started at once and the accumulated time was consumed: it lies within
    // the wall time since just before the restart, whatever the machine's load.
    RE64::Thread::sleepMilliseconds(1);
    timer.logAndRestart(); // slot 2
    const double sinceRestart = millisecondsBetween(beforeRestart, Timer::current());
    EXPECT_GE(timer.data()[2], 1.0);
    EXPECT_LE(timer.data()[2], sinceRestart);
    EXPECT_EQ(timer.index(), 0u);
}

TEST(ProfilingTimer, SetCountAverageAndClear) {
    ProfilingTimer empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.index(), 0u);
    EXPECT_THROW(empty.log(1.0), std::logic_error);
    EXPECT_THROW(empty.average(), std::logic_error);

    ProfilingTimer timer(4);
    for (double value : {1.0, 2.0, 3.0}) {
        timer.log(value);
    }
    EXPECT_DOUBLE_EQ(timer.average(), 6.0 / 4.0);

    // New zero samples of the new length; the index stays.
    timer.setCount(6);
    EXPECT_EQ(timer.size(), 6u);
    EXPECT_EQ(timer.index(), 3u);
    EXPECT_EQ(std::accumulate(timer.data(), timer.data() + 6, 0.0), 0.0);
    timer.log(12.0);
    EXPECT_EQ(timer.data()[3], 12.0);
    EXPECT_DOUBLE_EQ(timer.average(), 2.0);

    // Not shorter than (nor as short as) the index: the next sample would fall outside.
    EXPECT_THROW(timer.setCount(4), std::invalid_argument);
    EXPECT_EQ(timer.size(), 6u);

    timer.start();
    timer.end();
    timer.clear();
    EXPECT_EQ(timer.size(), 6u);
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_EQ(timer.average(), 0.0);
    timer.log(); // the accumulated time went with clear
    EXPECT_EQ(timer.data()[0], 0.0);
}

} // namespace
