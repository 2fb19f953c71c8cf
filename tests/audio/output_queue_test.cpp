#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

#include "output_state.hpp"

namespace {

using dwg::audio::OutputQueue;

class Queue : public testing::Test {
protected:
    void TearDown() override { queue.clear(); }
    OutputQueue& queue = dwg::audio::audio_output;
};

std::vector<int16_t> ramp(size_t count, int16_t first) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

TEST_F(Queue, SamplesComeOutInOrderAcrossTheEndOfTheStorage) {
    struct Case {
        uint64_t start;
        size_t count;
    };
    const Case cases[] = {
        {0, 300},
        {OutputQueue::capacity - 100, 300}, // wraps after 100 samples
        {OutputQueue::capacity, 64},        // starts exactly at the wrap
        {5 * OutputQueue::capacity - 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        queue.set_positions(c.start, c.start);
        std::vector<int16_t> in = ramp(c.count, -150);
        queue.append(in.data(), in.size());
        EXPECT_EQ(queue.queued(), c.count);
        std::vector<int16_t> out(c.count + 10, 0x5555);
        EXPECT_EQ(queue.take(out.data(), out.size()), c.count);
        out.resize(c.count);
        EXPECT_EQ(out, in);
        EXPECT_EQ(queue.read_position(), c.start + c.count);
        EXPECT_EQ(queue.queued(), 0u);
    }
}

TEST_F(Queue, TakingStopsAtAWholeFrame) {
    std::vector<int16_t> in = ramp(10, 1);
    queue.append(in.data(), in.size());
    std::vector<int16_t> out(7);
    EXPECT_EQ(queue.take(out.data(), 7), 6u);
    EXPECT_EQ(queue.queued(), 4u);
}

TEST_F(Queue, AFullRingRefusesMoreWithoutTouchingIt) {
    queue.set_positions(1000, 1000 + OutputQueue::capacity - 4);
    std::vector<int16_t> in = ramp(6, 7);
    EXPECT_THROW(
        {
            try {
                queue.append(in.data(), in.size());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Audio backlog exceeds the output queue capacity");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(queue.write_position(), 1000 + OutputQueue::capacity - 4);
    queue.append(in.data(), 4); // exactly the free space fits
    EXPECT_EQ(queue.queued(), OutputQueue::capacity);
    EXPECT_THROW(queue.append(in.data(), 3), std::runtime_error); // never half a frame
}

TEST_F(Queue, DiscardingDropsWholeFramesAndNeverPassesTheWritePosition) {
    std::vector<int16_t> in = ramp(20, 0);
    queue.append(in.data(), in.size());
    queue.discard_frames(3);
    EXPECT_EQ(queue.queued(), 14u);
    queue.discard_frames(1000);
    EXPECT_EQ(queue.queued(), 0u);
    EXPECT_EQ(queue.read_position(), 20u);
}

} // namespace
