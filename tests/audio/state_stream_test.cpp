#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "audio/state_stream.hpp"

namespace {

using dwg::audio::StateStream;

TEST(StateStream, PaddingFollowsTheDirectionOfTheRateChange) {
    struct Case {
        uint32_t in;
        uint32_t out;
        uint64_t padding;
    };
    const Case cases[] = {
        {48000, 48000, 0},    {32000, 48000, 1024}, {8000, 192000, 1024},  {44100, 22050, 2048},
        {48000, 44100, 1116}, {192000, 8000, 24576}, {22050, 48000, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        EXPECT_EQ(StateStream::padding_for(c.in, c.out), c.padding);
        StateStream stream(c.in, c.out);
        EXPECT_EQ(stream.padding(), c.padding);
        EXPECT_GE(stream.history().capacity(), 2 * c.padding);
        EXPECT_GE(stream.staging().capacity(), c.padding);
    }
}

TEST(StateStream, RatesOutsideTheSupportedRangeAreRefused) {
    const uint32_t rates[][2] = {{7999, 48000}, {192001, 48000}, {32000, 7999}, {32000, 200000}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate[0]);
        try {
            StateStream stream(rate[0], rate[1]);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported save-state audio sample rate");
        }
    }
}

TEST(StateStream, HeldBackInputIsCountedByBlocks) {
    StateStream stream(32000, 48000);
    std::vector<int16_t> first(1000, 5);
    stream.put(first);
    EXPECT_EQ(stream.staging().size(), 1000u);
    EXPECT_TRUE(stream.history().empty());
    EXPECT_EQ(stream.pending_samples(), 1000u);
    std::vector<int16_t> second(100, 6);
    stream.put(second);
    EXPECT_EQ(stream.history().size(), 1024u);
    EXPECT_EQ(stream.staging().size(), 76u);
    EXPECT_EQ(stream.pending_samples(), 1100u);

    StateStream equal(48000, 48000);
    equal.put(first);
    EXPECT_EQ(equal.pending_samples(), 0u);
}

TEST(StateStream, OddOrEmptyInputs) {
    StateStream stream(32000, 48000);
    stream.put({}); // nothing
    std::vector<int16_t> odd(3, 1);
    try {
        stream.put(odd);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid stereo audio input extent");
    }
    EXPECT_EQ(stream.pending_samples(), 0u);
}

// SDL's staging rule in its own words: with nothing staged, an input of at least one block goes to
// the resampler whole; otherwise input fills the staging block, which goes when full.
struct StagingModel {
    uint64_t padding;
    std::vector<int16_t> all;
    size_t staged = 0;

    void put(const std::vector<int16_t>& input) {
        all.insert(all.end(), input.begin(), input.end());
        size_t left = input.size();
        while (left > 0) {
            if (staged == 0 && left >= padding) {
                left = 0;
            } else if (staged + left < padding) {
                staged += left;
                left = 0;
            } else {
                left -= padding - staged;
                staged = 0;
            }
        }
    }
    std::vector<int16_t> staging() const { return {all.end() - static_cast<long>(staged), all.end()}; }
    // The resampler keeps the last (up to) two blocks of what it was given.
    std::vector<int16_t> history() const {
        size_t given = all.size() - staged;
        size_t kept = std::min<size_t>(given, 2 * padding);
        return {all.begin() + static_cast<long>(given - kept), all.begin() + static_cast<long>(given)};
    }
};

TEST(StateStream, RandomChunksMatchTheStagingRule) {
    const uint32_t rates[][2] = {{32000, 48000}, {48000, 22050}, {44100, 48000}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate[0]);
        std::mt19937 random(rate[0]);
        StateStream stream(rate[0], rate[1]);
        StagingModel model{stream.padding(), {}};
        for (int round = 0; round < 200; ++round) {
            size_t frames = random() % 4 == 0 ? random() % 4000 : random() % 700;
            std::vector<int16_t> chunk(2 * frames);
            for (auto& sample : chunk) {
                sample = static_cast<int16_t>(random());
            }
            stream.put(chunk);
            model.put(chunk);
            ASSERT_EQ(stream.staging(), model.staging()) << "round " << round;
            ASSERT_EQ(stream.history(), model.history()) << "round " << round;
            ASSERT_EQ(stream.pending_samples(), model.staged + (model.history().empty() ? 0 : model.padding));
        }
        std::vector<int16_t> rest;
        stream.finish(rest);
        EXPECT_TRUE(stream.history().empty());
        EXPECT_TRUE(stream.staging().empty());
        EXPECT_EQ(stream.pending_samples(), 0u);
    }
}

} // namespace
