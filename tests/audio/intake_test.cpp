#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "test_support/allocation_counter.hpp"
#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/game_status.hpp"
#include "recorder_double.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

namespace {

using audio_world::error_of;
using audio_world::take_queue;
using dwg::audio::queue_audio_samples;

// Output initialised with no device (SDL audio left down) and playback paused, so nothing consumes
// the queue while a test reads it.
void start_paused(uint32_t guest_rate) {
    dwg::audio::set_frequency(guest_rate);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    audio_world::pause_playback();
}

class Intake : public testing::Test {
protected:
    void TearDown() override { RE64::PerformanceProfiler::installRecorder(nullptr); }
    audio_world::SdlAudio sdl{nullptr};
};

TEST_F(Intake, BuffersAreSwappedToLeftFirstAndScaledByVolume) {
    start_paused(48000); // equal rates: what is converted is what is queued
    struct Case {
        std::vector<int16_t> guest;
        double volume;
        std::vector<int16_t> queued;
    };
    const Case cases[] = {
        {{0x1000, 0x2000}, 100, {0x1000, 0x0800}},
        {{-3, 7}, 100, {3, -1}}, // truncation toward zero
        {{-3, 7}, 0, {0, 0}},
        {{1000, -2000}, 250, {-1000, 500}}, // above 100 acts as 100
        {{1000, -2000}, -5, {0, 0}},
        {{1000, -2000}, 50.9, {-500, 250}}, // truncated to 50
        {{32767, -32768}, 100, {-16384, 16383}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        std::vector<int16_t> guest = c.guest;
        queue_audio_samples(guest.data(), guest.size(), c.volume);
        EXPECT_EQ(take_queue(), c.queued);
    }
}

TEST_F(Intake, MalformedBuffersAndVolumesAreRefusedWithoutEffect) {
    start_paused(32000);
    std::vector<int16_t> samples(8, 100);
    queue_audio_samples(samples.data(), 2, 100);
    auto before = dwg::audio::audio_queue_state();
    struct Case {
        int16_t* data;
        size_t count;
        double volume;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, 4, 100, "Invalid host stereo audio input extent"},
        {samples.data(), 3, 100, "Invalid host stereo audio input extent"},
        {samples.data(), 0x40000000, 100, "Invalid host stereo audio input extent"},
        {samples.data(), 4, std::numeric_limits<double>::infinity(), "Invalid host audio volume"},
        {samples.data(), 4, std::numeric_limits<double>::quiet_NaN(), "Invalid host audio volume"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_of([&] { queue_audio_samples(c.data, c.count, c.volume); }), c.message);
    }
    EXPECT_EQ(dwg::audio::audio_queue_state(), before);
    queue_audio_samples(nullptr, 0, std::numeric_limits<double>::quiet_NaN()); // nothing to do
    EXPECT_FALSE(dwg::audio::output_failed());
}

TEST_F(Intake, NothingIsTakenWhileOutputIsDown) {
    std::vector<int16_t> samples(400, 100);
    queue_audio_samples(samples.data(), samples.size(), 100);
    EXPECT_EQ(dwg::audio::audio_queue_state(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_EQ(audio_world::queued_samples(), 0u);
    dwg::audio::set_frequency(32000); // the current rate: nothing happens
    EXPECT_EQ(dwg::audio::audio_stream, nullptr);
}

TEST_F(Intake, QueueStateCountsQueuedFramesAtTheGuestRateAndHeldBackInput) {
    start_paused(32000);
    std::vector<int16_t> first(1000, 10);
    queue_audio_samples(first.data(), first.size(), 100);
    EXPECT_EQ(dwg::audio::audio_queue_state(), (std::pair<uint64_t, uint64_t>{0, 500}));
    std::vector<int16_t> second(100, 10);
    queue_audio_samples(second.data(), second.size(), 100);
    EXPECT_EQ(dwg::audio::audio_queue_state().second, 550u);

    std::vector<int16_t> long_buffer(6000, 10);
    queue_audio_samples(long_buffer.data(), long_buffer.size(), 100);
    uint64_t queued_frames = audio_world::queued_samples() / 2;
    ASSERT_GT(queued_frames, 0u);
    EXPECT_EQ(dwg::audio::audio_queue_state().first, 32000 * queued_frames / 48000);

    dwg::audio::StateStream* current = dwg::audio::audio_stream.get();
    auto state = dwg::audio::audio_queue_state();
    dwg::audio::set_frequency(32000); // unchanged rate: same resampler, same state
    EXPECT_EQ(dwg::audio::audio_stream.get(), current);
    EXPECT_EQ(dwg::audio::audio_queue_state(), state);
}

TEST_F(Intake, AtTheOutputRateNothingIsHeldBack) {
    start_paused(48000);
    std::vector<int16_t> samples(1001 * 2, 4);
    queue_audio_samples(samples.data(), samples.size(), 100);
    EXPECT_EQ(dwg::audio::audio_queue_state(), (std::pair<uint64_t, uint64_t>{1001, 0}));
}

// SDL's stream from `rate` to 48 kHz, fed the same converted chunks.
std::vector<int16_t> reference(uint32_t rate, const std::vector<std::vector<int16_t>>& chunks, size_t silence) {
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, static_cast<int>(rate), AUDIO_S16LSB, 2, 48000);
    for (const auto& chunk : chunks) {
        SDL_AudioStreamPut(stream, chunk.data(), static_cast<int>(chunk.size() * 2));
    }
    std::vector<int16_t> zeros(silence, 0);
    if (!zeros.empty()) {
        SDL_AudioStreamPut(stream, zeros.data(), static_cast<int>(zeros.size() * 2));
    }
    std::vector<int16_t> out(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / 2);
    SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2));
    SDL_FreeAudioStream(stream);
    return out;
}

TEST_F(Intake, ARateChangeKeepsEverySampleOfTheOldRateBeforeTheNew) {
    start_paused(32000);
    std::mt19937 random(3);
    auto feed = [&](size_t frames, std::vector<std::vector<int16_t>>& converted) {
        std::vector<int16_t> left_right(2 * frames);
        for (auto& sample : left_right) {
            sample = static_cast<int16_t>(random() % 20000 - 10000);
        }
        std::vector<int16_t> guest = audio_world::guest_layout(left_right);
        queue_audio_samples(guest.data(), guest.size(), 100);
        for (auto& sample : left_right) {
            sample = static_cast<int16_t>(sample / 2);
        }
        converted.push_back(left_right);
    };
    std::vector<std::vector<int16_t>> old_rate;
    std::vector<std::vector<int16_t>> new_rate;
    const size_t old_frames[] = {1000, 300, 2000, 700};
    for (size_t frames : old_frames) {
        feed(frames, old_rate);
    }
    dwg::audio::set_frequency(22050);
    EXPECT_EQ(dwg::audio::audio_input_frequency, 22050u);
    for (size_t frames : {900, 1500}) {
        feed(frames, new_rate);
    }
    EXPECT_FALSE(dwg::audio::output_failed());

    std::vector<int16_t> queued = take_queue();
    std::vector<int16_t> after = reference(22050, new_rate, 0);
    ASSERT_GT(after.size(), 0u);
    ASSERT_GE(queued.size(), after.size());
    size_t before = queued.size() - after.size();
    // The old rate's output: its own reference run, with silence behind to push the held input out.
    std::vector<int16_t> flushed = reference(32000, old_rate, 4096);
    ASSERT_GE(flushed.size(), before);
    EXPECT_TRUE(std::equal(queued.begin(), queued.begin() + static_cast<long>(before), flushed.begin()));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), queued.begin() + static_cast<long>(before)));
    // 4,000 input frames become exactly 1.5 times as many at 48 kHz.
    EXPECT_EQ(before, 2 * 6000u);
}

TEST_F(Intake, TheIntakeStopsAllocatingAfterWarmUp) {
    start_paused(32000);
    std::vector<int16_t> samples(1066, 77);
    for (int i = 0; i < 4; ++i) {
        queue_audio_samples(samples.data(), samples.size(), 80);
    }
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i) {
        queue_audio_samples(samples.data(), samples.size(), 80);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST_F(Intake, ActivityStoppedIsFinalAndReportedOnce) {
    RecorderDouble recorder(1, false);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    start_paused(32000);
    uint64_t stream = dwg::audio::audio_profile_stream.load();
    using dazaredovir::AudioActivity;
    dwg::audio::set_audio_activity(static_cast<AudioActivity>(1)); // reported as paused while paused
    audio_world::resume_playback();
    dwg::audio::set_audio_activity(static_cast<AudioActivity>(4));
    dwg::audio::set_audio_activity(static_cast<AudioActivity>(4)); // unchanged: nothing
    dwg::audio::set_audio_activity(AudioActivity::Stopped);
    dwg::audio::set_audio_activity(static_cast<AudioActivity>(1));
    EXPECT_EQ(error_of([] { dwg::audio::set_audio_activity(static_cast<AudioActivity>(7)); }),
              "Invalid native audio activity");
    EXPECT_EQ(dwg::audio::audio_activity, 3u);
    std::string id = std::to_string(stream);
    std::vector<std::string> phases;
    for (const auto& line : recorder.lines()) {
        if (line.rfind("audio phase", 0) == 0 || line.rfind("audio start", 0) == 0) {
            phases.push_back(line);
        }
    }
    std::vector<std::string> expected = {"audio start " + id + " 48000 2", "audio phase " + id + " 2",
                                         "audio phase " + id + " 2", "audio phase " + id + " 1",
                                         "audio phase " + id + " 4", "audio phase " + id + " 3"};
    EXPECT_EQ(phases, expected);
}

TEST_F(Intake, ProfilerCountersDescribeEachBufferAndQuery) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    start_paused(32000);
    std::vector<int16_t> samples(3000, 1);
    queue_audio_samples(samples.data(), samples.size(), 100);
    queue_audio_samples(samples.data(), samples.size(), 100);
    auto [remaining, pending] = dwg::audio::audio_queue_state();
    std::vector<std::string> counters;
    for (const auto& line : recorder.lines()) {
        if (line.rfind("counter", 0) == 0 || line.rfind("audio produced", 0) == 0) {
            counters.push_back(line);
        }
    }
    uint64_t queued = audio_world::queued_samples() / 2;
    std::string id = std::to_string(dwg::audio::audio_profile_stream.load());
    ASSERT_EQ(counters.size(), 11u);
    EXPECT_EQ(counters[0], "counter Audio.Native.BufferFrames 1500 0 32000 48000");
    EXPECT_EQ(counters[1], "counter Audio.Host.QueuedFramesBeforeSubmit 0 0 0 0");
    EXPECT_EQ(counters[2], "counter Audio.Host.UnderrunFrames 0 0 0 0");
    EXPECT_EQ(counters[3].rfind("audio produced " + id + " 1500 ", 0), 0u);
    EXPECT_EQ(counters[8], "counter Audio.Native.RemainingFrames " + std::to_string(remaining) + " 0 32000 48000");
    EXPECT_EQ(counters[9], "counter Audio.Native.PendingInputFrames " + std::to_string(pending) + " 0 32000 48000");
    EXPECT_EQ(counters[10], "counter Audio.Native.AuthoredRemainingFrames " + std::to_string(remaining + pending) +
                                " 0 32000 48000");
    EXPECT_EQ(remaining, 32000 * queued / 48000);
}

// The paths below end the run (dazaredovir::quit), so each runs in a child of its own.
struct Ending {
    std::string err;
    bool failed;
    int stops;
    bool exited;
    bool stream;
    uint32_t output_rate;
    uint64_t write;
};

Ending parse_ending(const dwg::test::ChildResult& result) {
    Ending ending{};
    int failed = 0;
    int exited = 0;
    int stream = 0;
    unsigned long long write = 0;
    EXPECT_EQ(std::sscanf(result.out.c_str(), "failed=%d stops=%d exited=%d stream=%d rate=%u write=%llu", &failed,
                          &ending.stops, &exited, &stream, &ending.output_rate, &write),
              6)
        << result.out << result.err;
    ending.err = result.err;
    ending.failed = failed != 0;
    ending.exited = exited != 0;
    ending.stream = stream != 0;
    ending.write = write;
    return ending;
}

void report_ending() {
    std::printf("failed=%d stops=%d exited=%d stream=%d rate=%u write=%llu\n", dwg::audio::output_failed() ? 1 : 0,
                audio_world::stopped_reports(), recomp::exited.load() ? 1 : 0,
                dwg::audio::audio_stream != nullptr ? 1 : 0, dwg::audio::audio_output_frequency,
                static_cast<unsigned long long>(dwg::audio::audio_output.write_position()));
}

TEST(IntakeEnding, ABacklogBeyondTheRingEndsTheRunWithoutOverwriting) {
    dwg::test::TempFolder folder;
    auto result = dwg::test::run_in_child([&] {
        audio_world::write_disk_audio_to(folder.path() / "played.raw");
        audio_world::SdlAudio sdl("disk"); // with a device open
        audio_world::install_adapter(100);
        start_paused(48000);
        // The oldest unread samples sit at the start of the storage; the backlog ends 50 frames
        // short of them, so the next buffer of 100 frames would run over them.
        std::vector<int16_t> oldest(100, 0x1234);
        dwg::audio::audio_output.append(oldest.data(), oldest.size());
        uint64_t full = dwg::audio::OutputQueue::capacity - 100;
        dwg::audio::audio_output.set_positions(0, full);
        std::vector<uint8_t> rdram(0x800000, 0x11); // 200 samples at 0x80100000 go through the adapter
        dazaredovir::queue_audio_buffer(rdram.data(), static_cast<int32_t>(0x80100000u), 400);
        report_ending();
        dwg::audio::audio_output.set_positions(0, 100);
        std::vector<int16_t> kept = take_queue();
        std::printf("kept=%d\n", static_cast<int>(std::count(kept.begin(), kept.end(), 0x1234)));
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    Ending ending = parse_ending(result);
    EXPECT_EQ(audio_world::without_disk_driver_notes(ending.err),
              "Audio output failed: Audio backlog exceeds the output queue capacity\n");
    EXPECT_TRUE(ending.failed);
    EXPECT_EQ(ending.stops, 1);
    EXPECT_TRUE(ending.exited);
    EXPECT_TRUE(ending.stream); // the failed resampler stays
    EXPECT_EQ(ending.write, dwg::audio::OutputQueue::capacity - 100);
    EXPECT_NE(result.out.find("kept=100\n"), std::string::npos) << result.out;
}

TEST(IntakeEnding, ARateThatCannotBeUsedEndsTheRun) {
    struct Case {
        uint32_t rate;
        const char* err;
        bool stream_kept;
        uint32_t output_rate;
    };
    const Case cases[] = {
        {0, "Failed to change audio frequency: Audio input frequency must be positive and fit a native integer\n",
         true, 48000},
        {0x80000000u,
         "Failed to change audio frequency: Audio input frequency must be positive and fit a native integer\n", true,
         48000},
        {200000, "Failed to change audio frequency: Unsupported save-state audio sample rate\n", false, 0},
        {7000, "Failed to change audio frequency: Unsupported save-state audio sample rate\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto result = dwg::test::run_in_child([&] {
            audio_world::SdlAudio sdl(nullptr);
            audio_world::install_adapter(100);
            start_paused(32000);
            dazaredovir::set_audio_frequency(c.rate);
            report_ending();
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
        Ending ending = parse_ending(result);
        EXPECT_EQ(ending.err, c.err);
        EXPECT_TRUE(ending.failed);
        EXPECT_EQ(ending.stops, 1);
        EXPECT_TRUE(ending.exited);
        EXPECT_EQ(ending.stream, c.stream_kept);
        EXPECT_EQ(ending.output_rate, c.output_rate);
    }
}

} // namespace
