#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "test_support/allocation_counter.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"
#include "re64/performance_profiler.hpp"
#include "recorder_double.hpp"

namespace {

using dwg::audio::audio_output;

class Callback : public testing::Test {
protected:
    void TearDown() override {
        audio_output.clear();
        audio_output.underrun_samples.store(0);
        dwg::audio::test_frames = 0;
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }

    // One callback for `bytes` into a buffer that starts out as garbage.
    static std::vector<int16_t> call(size_t bytes) {
        std::vector<int16_t> buffer(bytes / 2, 0x5A5A);
        dwg::audio::device_callback(nullptr, reinterpret_cast<Uint8*>(buffer.data()), static_cast<int>(bytes));
        return buffer;
    }

    static void queue(const std::vector<int16_t>& samples) { audio_output.append(samples.data(), samples.size()); }
};

TEST_F(Callback, AShortQueueIsFollowedBySilenceCountedAsUnderrun) {
    std::vector<int16_t> queued(300);
    std::iota(queued.begin(), queued.end(), 1);
    queue(queued);
    std::vector<int16_t> out = call(2048);
    EXPECT_TRUE(std::equal(queued.begin(), queued.end(), out.begin()));
    EXPECT_EQ(std::count(out.begin() + 300, out.end(), 0), 724);
    EXPECT_EQ(audio_output.underrun_samples.load(), 724u);
    EXPECT_EQ(audio_output.read_position(), 300u);

    std::vector<int16_t> more(2048, 9);
    queue(more);
    out = call(2048); // a full read adds no underrun
    EXPECT_EQ(std::count(out.begin(), out.end(), 9), 1024);
    EXPECT_EQ(audio_output.underrun_samples.load(), 724u);
}

TEST_F(Callback, TheTestToneIsExactAcrossCallbacksOfAnySize) {
    dwg::audio::test_output(150); // above 100: plays at 100
    EXPECT_EQ(dwg::audio::test_volume.load(), 100);
    dwg::audio::test_frames = dwg::audio::test_tone_frames;
    std::vector<int16_t> played;
    const size_t sizes[] = {2048, 4, 6000, 2048, 12, 40000};
    while (played.size() < 2 * 28800 + 4096) {
        for (size_t bytes : sizes) {
            std::vector<int16_t> out = call(bytes);
            played.insert(played.end(), out.begin(), out.end());
        }
    }
    std::vector<int16_t> tone = audio_world::expected_tone(100);
    ASSERT_GE(played.size(), tone.size());
    EXPECT_EQ(played[0], 0);
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(tone.size()), played.end(),
                            [](int16_t sample) { return sample == 0; }));
    EXPECT_EQ(dwg::audio::test_frames, 0);
    auto peak = *std::max_element(tone.begin(), tone.end());
    EXPECT_GE(peak, 3990);
    EXPECT_LE(peak, 4000);
}

TEST_F(Callback, TestVolumesAreClampedAndTruncated) {
    struct Case {
        double requested;
        int played;
    };
    const Case cases[] = {{150, 100}, {100, 100}, {37.9, 37}, {0.5, 0}, {-20, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        dwg::audio::test_output(c.requested);
        EXPECT_EQ(dwg::audio::test_volume.load(), c.played);
        dwg::audio::test_frames = dwg::audio::test_tone_frames - 2000; // well inside the tone
        std::vector<int16_t> out = call(400);
        std::vector<int16_t> tone = audio_world::expected_tone(c.played);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), tone.begin() + 4000));
    }
}

TEST_F(Callback, TheToneIsMixedOverQueuedAudioWithSaturation) {
    std::mt19937 random(7);
    std::vector<int16_t> queued(4096);
    for (size_t i = 0; i < queued.size(); ++i) {
        queued[i] = i % 3 == 0 ? (i % 2 == 0 ? 32767 : -32768) : static_cast<int16_t>(random());
    }
    queue(queued);
    dwg::audio::test_output(100);
    dwg::audio::test_frames = 10000; // from the middle of the tone on
    std::vector<int16_t> out = call(queued.size() * 2);
    std::vector<int16_t> tone = audio_world::expected_tone(100);
    size_t offset = 2 * (28800 - 10000);
    for (size_t i = 0; i < queued.size(); ++i) {
        int expected = std::clamp(queued[i] + tone[offset + i], -32768, 32767);
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }
}

TEST_F(Callback, NeverAllocates) {
    std::vector<int16_t> queued(1500, 3);
    queue(queued);
    dwg::audio::test_frames = dwg::audio::test_tone_frames;
    std::vector<int16_t> buffer(2048);
    // The output's start reads the profiler's settings before the device plays, as here.
    RE64::AudioProfile::start(1, 48000, 2);
    AllocationCounter counter;
    for (int i = 0; i < 4; ++i) {
        dwg::audio::device_callback(nullptr, reinterpret_cast<Uint8*>(buffer.data()), 4096);
    }
    EXPECT_EQ(counter.count(), 0u);
    RE64::AudioProfile::stop(1);
}

TEST_F(Callback, EachCallbackIsBracketedForTheProfiler) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    dwg::audio::audio_profile_stream.store(5);
    uint64_t before = dwg::audio::audio_profile_callback.load();
    queue(std::vector<int16_t>(600, 1));
    call(2048);
    call(2048);
    std::vector<std::string> expected = {
        "audio callback begin 5 " + std::to_string(before + 1) + " 512 300",
        "audio callback end 5 " + std::to_string(before + 1) + " 212",
        "audio callback begin 5 " + std::to_string(before + 2) + " 512 0",
        "audio callback end 5 " + std::to_string(before + 2) + " 512",
    };
    EXPECT_EQ(recorder.lines(), expected);
}

} // namespace
