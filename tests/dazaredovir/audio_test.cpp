#include "dazaredovir/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

struct Recorded {
    int16_t* samples = nullptr;
    size_t count = 0;
    int calls = 0;
    size_t frames_queued = 0;
    uint32_t frequency = 0;
};
Recorded recorded;

class AudioInterface : public testing::Test {
protected:
    void SetUp() override {
        recorded = {};
        rdram.assign(0x800000, 0);
        dazaredovir::audio_callbacks_t callbacks{};
        callbacks.queue_samples = [](int16_t* samples, size_t count) {
            recorded.samples = samples;
            recorded.count = count;
            ++recorded.calls;
        };
        callbacks.queued_frames = [] { return recorded.frames_queued; };
        callbacks.set_frequency = [](uint32_t hz) { recorded.frequency = hz; };
        dazaredovir::set_audio_callbacks(callbacks);
        dazaredovir::state::restore_audio({48000, 0.5f});
    }
    void TearDown() override { dazaredovir::set_audio_callbacks({}); }

    std::vector<uint8_t> rdram;
};

TEST_F(AudioInterface, AcceptedBuffersArePassedInPlace) {
    struct Case {
        uint32_t address;
        uint32_t bytes;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x80200000, 4000, 0x200000},
        {0x807FFF00, 0x100, 0x7FFF00}, // ends exactly at the end of the 8 MiB
        {0xA0200000, 8, 0x200000},     // uncached segment maps to the same memory
        {0x80000000, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        recorded.calls = 0;
        dazaredovir::queue_audio_buffer(rdram.data(), static_cast<int32_t>(c.address), c.bytes);
        EXPECT_EQ(recorded.calls, 1);
        EXPECT_EQ(recorded.samples, reinterpret_cast<int16_t*>(rdram.data() + c.offset));
        EXPECT_EQ(recorded.count, c.bytes / 2);
    }
}

TEST_F(AudioInterface, RefusedBuffersNeverReachTheCallback) {
    struct Case {
        uint32_t address;
        uint32_t bytes;
        const char* message;
    };
    const Case cases[] = {
        {0x807FFF00, 0x104, "Invalid AI stereo DMA: address=0x807FFF00 bytes=260 (8 MiB RDRAM)"},
        {0x00100000, 4, "Invalid AI stereo DMA: address=0x00100000 bytes=4 (8 MiB RDRAM)"},
        {0xC0000000, 4, "Invalid AI stereo DMA: address=0xC0000000 bytes=4 (8 MiB RDRAM)"},
        {0x80800000, 4, "Invalid AI stereo DMA: address=0x80800000 bytes=4 (8 MiB RDRAM)"},
        {0x80000002, 4, "Invalid AI stereo DMA: address=0x80000002 bytes=4 (8 MiB RDRAM)"},
        {0x80000000, 6, "Invalid AI stereo DMA: address=0x80000000 bytes=6 (8 MiB RDRAM)"},
        {0x80000000, 0xFFFFFFFC, "Invalid AI stereo DMA: address=0x80000000 bytes=4294967292 (8 MiB RDRAM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            dazaredovir::queue_audio_buffer(rdram.data(), static_cast<int32_t>(c.address), c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(dazaredovir::queue_audio_buffer(nullptr, static_cast<int32_t>(0x80000000), 4), std::runtime_error);
    EXPECT_EQ(recorded.calls, 0);
}

TEST_F(AudioInterface, EmptyBufferIsIgnoredEvenWithoutMemory) {
    EXPECT_NO_THROW(dazaredovir::queue_audio_buffer(nullptr, 0x00000001, 0));
    EXPECT_EQ(recorded.calls, 0);
}

TEST_F(AudioInterface, RemainingBytesSubtractTheLatencyOffset) {
    struct Case {
        size_t frames;
        uint32_t remaining;
    };
    const Case cases[] = {{10000, 38400}, {400, 0}, {401, 4}, {0, 0}, {std::numeric_limits<size_t>::max(), 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        recorded.frames_queued = c.frames;
        EXPECT_EQ(dazaredovir::get_remaining_audio_bytes(), c.remaining);
    }
}

TEST_F(AudioInterface, RemainingBytesWithoutAHostQueue) {
    dazaredovir::set_audio_callbacks({});
    EXPECT_EQ(dazaredovir::get_remaining_audio_bytes(), 0u); // offset 1600 ≥ 100
    dazaredovir::state::restore_audio({1200, 0.5f});        // offset 40
    EXPECT_EQ(dazaredovir::get_remaining_audio_bytes(), 60u);
}

TEST_F(AudioInterface, FrequencyIsRecordedAndForwarded) {
    dazaredovir::set_audio_frequency(32000);
    EXPECT_EQ(recorded.frequency, 32000u);
    EXPECT_EQ(dazaredovir::state::capture_audio().sample_rate, 32000u);
    dazaredovir::init_audio();
    EXPECT_EQ(recorded.frequency, 48000u);
}

TEST_F(AudioInterface, RestoreDoesNotCallSetFrequency) {
    dazaredovir::state::restore_audio({22050, 1.5f});
    EXPECT_EQ(recorded.frequency, 0u);
    auto captured = dazaredovir::state::capture_audio();
    EXPECT_EQ(captured.sample_rate, 22050u);
    EXPECT_EQ(captured.buffer_offset_frames, 1.5f);
}

TEST(AudioState, Validation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const dazaredovir::state::AudioState accepted[] = {{192000, 8.0f}, {8000, 0.0f}, {48000, 0.5f}};
    const dazaredovir::state::AudioState refused[] = {{7999, 0.5f}, {48000, 8.5f}, {192001, 0.5f},
                                                      {48000, -0.1f}, {48000, nan}, {48000, inf}};
    for (const auto& s : accepted) {
        EXPECT_NO_THROW(dazaredovir::state::validate_audio(s)) << s.sample_rate << " " << s.buffer_offset_frames;
    }
    for (const auto& s : refused) {
        try {
            dazaredovir::state::validate_audio(s);
            ADD_FAILURE() << "accepted " << s.sample_rate << " " << s.buffer_offset_frames;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid save-state audio timing");
        }
    }
}

} // namespace
