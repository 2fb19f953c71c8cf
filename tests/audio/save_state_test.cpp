#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio/save_state.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"
#include "recomp/rsp.hpp"
#include "state_sections/section_io.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

namespace {

using audio_world::error_of;
using dwg::state::AudioPause;
using dwg::state::AudioPlaybackPause;

// Guest stereo buffers of a seeded random signal, in guest memory's layout.
std::vector<int16_t> guest_buffer(std::mt19937& random, size_t frames) {
    std::vector<int16_t> left_right(2 * frames);
    for (auto& sample : left_right) {
        sample = static_cast<int16_t>(random() % 30000 - 15000);
    }
    left_right[0] = 999; // never silent at its start
    return audio_world::guest_layout(left_right);
}

void feed(std::mt19937& random, std::initializer_list<size_t> frames) {
    for (size_t count : frames) {
        std::vector<int16_t> guest = guest_buffer(random, count);
        dwg::audio::queue_audio_samples(guest.data(), guest.size(), 100);
    }
}

// Output up with no device (the tests consume the queue themselves), the runtime and the output at
// one guest rate, and the adapter in place.
void start(uint32_t rate) {
    audio_world::install_adapter(100);
    dazaredovir::set_audio_frequency(rate);
    ASSERT_TRUE(dwg::audio::initialize_audio());
}

// Everything a failed prepare must leave alone.
struct LiveState {
    uint64_t read;
    uint64_t write;
    const dwg::audio::StateStream* stream;
    uint32_t guest_rate;
    std::vector<uint8_t> dmem_bytes;
    uint32_t runtime_rate;
    bool operator==(const LiveState&) const = default;
};

LiveState live_state() {
    return {dwg::audio::audio_output.read_position(),
            dwg::audio::audio_output.write_position(),
            dwg::audio::audio_stream.get(),
            dwg::audio::audio_input_frequency,
            std::vector<uint8_t>(dmem, dmem + sizeof(dmem)),
            dazaredovir::state::capture_audio().sample_rate};
}

// A section put together field by field.
struct Section {
    uint32_t schema = 1;
    uint32_t rate = 32000;
    float offset = 0.5f;
    uint32_t input_rate = 32000;
    uint32_t output_rate = 48000;
    std::vector<int16_t> history = std::vector<int16_t>(1024, 3);
    std::vector<int16_t> staging = std::vector<int16_t>(100, 4);
    std::vector<int16_t> queued = std::vector<int16_t>(64, 5);
    size_t dmem_size = 4096;

    std::vector<uint8_t> bytes() const {
        dwg::state::Writer writer;
        writer.u32(schema);
        writer.u32(rate);
        writer.u32(std::bit_cast<uint32_t>(offset));
        writer.u32(input_rate);
        writer.u32(output_rate);
        for (const auto* block : {&history, &staging, &queued}) {
            writer.u32(static_cast<uint32_t>(block->size()));
            writer.bytes({reinterpret_cast<const uint8_t*>(block->data()), block->size() * 2});
        }
        std::vector<uint8_t> memory(dmem_size, 0x6D);
        writer.bytes(memory);
        return writer.take();
    }
};

class AudioSection : public testing::Test {
protected:
    void SetUp() override { std::fill(std::begin(dmem), std::end(dmem), uint8_t{0x21}); }
    void TearDown() override { SDL_SetHint("SDL_AUDIO_RESAMPLING_MODE", nullptr); }
    audio_world::SdlAudio sdl{nullptr};
};

TEST_F(AudioSection, PythonReadsACapturedSectionAsTheLayoutSays) {
    start(32000);
    AudioPlaybackPause hold; // no device: keep the silent clock from draining
    std::mt19937 random(5);
    for (bool with_output : {true, false}) {
        SCOPED_TRACE(with_output);
        if (with_output) {
            feed(random, {700, 1300, 411});
        } else {
            audio_world::take_queue();
        }
        std::vector<uint8_t> section;
        size_t h = 0, s = 0, q = audio_world::queued_samples();
        {
            AudioPause pause;
            section = pause.capture();
            h = dwg::audio::audio_stream->history().size();
            s = dwg::audio::audio_stream->staging().size();
        }
        EXPECT_EQ(section.size(), 4128 + 2 * (h + s + q));
        EXPECT_EQ(q == 0, !with_output);
        dwg::test::TempFolder folder;
        std::filesystem::path file = folder.path() / "audio.section";
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(section.data(), 1, section.size(), out);
        std::fclose(out);
        const char* script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
schema, rate, offset, in_rate, out_rate = struct.unpack_from('<IIfII', data, 0)
at = 20
blocks = []
for _ in range(3):
    (count,) = struct.unpack_from('<I', data, at)
    at += 4
    blocks.append(struct.unpack_from('<%dh' % count, data, at))
    at += 2 * count
dmem = data[at:]
first = blocks[2][0] if blocks[2] else 0
print(schema, rate, offset, in_rate, out_rate, *[len(b) for b in blocks], len(dmem), set(dmem) == {0x21}, first)
)";
        dwg::test::ProgramResult python = dwg::test::run_program({"python3", "-c", script, file.string()});
        ASSERT_TRUE(python.exited && python.status == 0) << python.err;
        int16_t first = 0;
        if (q != 0) {
            first = dwg::audio::audio_output.queued_parts().first[0];
        }
        EXPECT_EQ(python.out, "1 32000 0.5 32000 48000 " + std::to_string(h) + " " + std::to_string(s) + " " +
                                  std::to_string(q) + " 4096 True " + std::to_string(first) + "\n");
    }
}

TEST_F(AudioSection, CaptureNeedsTheDefaultResamplerAndOneGuestRate) {
    start(32000);
    AudioPause pause;
    struct Case {
        const char* mode;
        bool accepted;
    };
    const Case cases[] = {{"", true}, {"0", true}, {"default", true}, {"1", false}, {"fast", false}, {"best", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SDL_SetHint("SDL_AUDIO_RESAMPLING_MODE", c.mode);
        EXPECT_EQ(error_of([&] { pause.capture(); }),
                  c.accepted ? "no error"
                             : "Save states require SDL's default resampler; remove SDL_AUDIO_RESAMPLING_MODE override");
    }
    SDL_SetHint("SDL_AUDIO_RESAMPLING_MODE", nullptr);
    dazaredovir::state::restore_audio({44100, 0.5f});
    EXPECT_EQ(error_of([&] { pause.capture(); }), "Audio owners disagree at save-state boundary");
}

TEST_F(AudioSection, OneTransactionAtATimeAndNoneWithoutOutput) {
    EXPECT_EQ(error_of([] { AudioPause pause; }), "Audio output is unavailable for saving state");
    EXPECT_EQ(dwg::audio::audio_playback_pauses, 0u);
    ASSERT_TRUE(dwg::audio::audio_mutex.try_lock()); // released again
    dwg::audio::audio_mutex.unlock();

    start(32000);
    std::vector<uint8_t> section;
    {
        AudioPause first; // the failed attempt above left no flag behind
        std::thread other([] {
            EXPECT_EQ(error_of([] { AudioPause second; }), "Audio save-state transaction already active");
        });
        other.join();
        section = first.capture(); // still working
        EXPECT_EQ(dwg::audio::audio_playback_pauses, 1u);
    }
    EXPECT_EQ(dwg::audio::audio_playback_pauses, 0u);
    EXPECT_EQ(section.size(), 4128u);
    AudioPause again; // the first one ended the transaction
}

TEST_F(AudioSection, PauseScopesNest) {
    start(32000);
    {
        AudioPlaybackPause parked;
        {
            AudioPause pause;
            EXPECT_EQ(dwg::audio::audio_playback_pauses, 2u);
        }
        EXPECT_EQ(dwg::audio::audio_playback_pauses, 1u);
        EXPECT_TRUE(dwg::audio::playback_clock.paused());
    }
    EXPECT_EQ(dwg::audio::audio_playback_pauses, 0u);
    EXPECT_FALSE(dwg::audio::playback_clock.paused());
}

TEST_F(AudioSection, ARestoreSwitchesToTheSavedRateAndPlaysTheSavedQueueFirst) {
    start(22050);
    AudioPlaybackPause hold;
    std::mt19937 random(9);
    feed(random, {2000});
    Section saved;
    saved.queued.resize(3000);
    for (size_t i = 0; i < saved.queued.size(); ++i) {
        saved.queued[i] = static_cast<int16_t>(i * 37 - 20000);
    }
    const dwg::audio::StateStream* before = dwg::audio::audio_stream.get();
    {
        AudioPause pause;
        Section earlier;
        earlier.queued.assign(10, 1);
        pause.prepare(earlier.bytes());
        pause.prepare(saved.bytes()); // the later prepare wins
        EXPECT_EQ(dwg::audio::audio_stream.get(), before); // nothing live yet
        pause.commit();
        EXPECT_EQ(error_of([&] { pause.commit(); }), "Audio save-state commit needs one successful prepare");
    }
    EXPECT_NE(dwg::audio::audio_stream.get(), before);
    EXPECT_EQ(dwg::audio::audio_input_frequency, 32000u);
    EXPECT_EQ(dwg::audio::audio_stream->input_rate(), 32000u);
    EXPECT_EQ(dwg::audio::audio_stream->history(), saved.history);
    EXPECT_EQ(dwg::audio::audio_stream->staging(), saved.staging);
    EXPECT_EQ(dazaredovir::state::capture_audio().sample_rate, 32000u);
    EXPECT_TRUE(std::all_of(std::begin(dmem), std::end(dmem), [](uint8_t byte) { return byte == 0x6D; }));

    std::vector<int16_t> played(2048);
    dwg::audio::device_callback(nullptr, reinterpret_cast<Uint8*>(played.data()), 4096);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), saved.queued.begin()));
}

TEST_F(AudioSection, DefectiveSectionsAreRefusedWithoutChangingAnything) {
    start(32000);
    AudioPlaybackPause hold;
    std::mt19937 random(4);
    feed(random, {900});
    std::vector<uint8_t> good = Section{}.bytes();
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
    auto with = [](const std::function<void(Section&)>& change) {
        Section section;
        change(section);
        return section.bytes();
    };
    const size_t history_end = 24 + 2048;
    const size_t staging_end = history_end + 4 + 200;
    const size_t queue_end = staging_end + 4 + 128;
    struct Case {
        const char* what;
        std::vector<uint8_t> section;
        const char* message;
    };
    const Case cases[] = {
        {"3 bytes", cut(3), "Truncated save-state section"},
        {"cut in the rate", cut(6), "Truncated save-state section"},
        {"cut in the offset", cut(10), "Truncated save-state section"},
        {"cut in the input rate", cut(14), "Truncated save-state section"},
        {"cut in the output rate", cut(19), "Truncated save-state section"},
        {"cut in the history count", cut(22), "Truncated save-state section"},
        {"cut in the history", cut(history_end - 2), "Truncated save-state section"},
        {"cut in the staging count", cut(history_end + 3), "Truncated save-state section"},
        {"cut in the staging", cut(staging_end - 1), "Truncated save-state section"},
        {"cut in the queue count", cut(staging_end + 1), "Truncated save-state section"},
        {"cut in the queue", cut(queue_end - 2), "Truncated save-state section"},
        {"no DMEM", cut(queue_end), "Truncated save-state section"},
        {"DMEM of 4,095", with([](Section& s) { s.dmem_size = 4095; }), "Truncated save-state section"},
        {"schema 2", with([](Section& s) { s.schema = 2; }), "Unsupported audio save-state schema"},
        {"offset NaN", with([](Section& s) { s.offset = std::numeric_limits<float>::quiet_NaN(); }),
         "Invalid save-state audio timing"},
        {"runtime rate 7,999", with([](Section& s) { s.rate = s.input_rate = 7999; }),
         "Invalid save-state audio timing"},
        {"resampler rate 192,001", with([](Section& s) { s.input_rate = 192001; }),
         "Unsupported save-state audio sample rate"},
        {"output rate 7,000", with([](Section& s) { s.output_rate = 7000; }), "Unsupported save-state audio sample rate"},
        {"input rate unlike the runtime's", with([](Section& s) { s.input_rate = 22050; }),
         "Incompatible save-state audio output format"},
        {"output 44,100", with([](Section& s) { s.output_rate = 44100; }), "Incompatible save-state audio output format"},
        {"odd history", with([](Section& s) { s.history.resize(1025); }), "Invalid saved PCM length"},
        {"history of 49,154", with([](Section& s) { s.history.resize(49154); }), "Invalid saved PCM length"},
        {"staging of 24,578", with([](Section& s) { s.staging.resize(24578); }), "Invalid saved PCM length"},
        {"odd queue", with([](Section& s) { s.queued.resize(63); }), "Invalid saved PCM length"},
        {"DMEM of 4,097", with([](Section& s) { s.dmem_size = 4097; }), "Trailing save-state section data"},
        {"history of 1,000", with([](Section& s) { s.history.resize(1000); }), "Invalid save-state resampler padding"},
        {"history of 2,050", with([](Section& s) { s.history.resize(2050); }), "Invalid save-state resampler padding"},
        {"staging of 1,024", with([](Section& s) { s.staging.resize(1024); }), "Invalid save-state resampler padding"},
        {"staging at equal rates", with([](Section& s) {
             s.rate = s.input_rate = 48000;
             s.history.clear();
         }),
         "Invalid save-state resampler padding"},
    };
    LiveState before = live_state();
    AudioPause pause;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of([&] { pause.prepare(c.section); }), c.message);
        EXPECT_EQ(live_state(), before);
    }
    EXPECT_EQ(error_of([&] { pause.commit(); }), "Audio save-state commit needs one successful prepare");
    pause.prepare(good); // and a sound section after all that is taken
}

// The non-silent stretch of what was played: from the first to the last sample that is not 0.
std::vector<int16_t> sound_of(const std::vector<int16_t>& played) {
    auto begin = std::find_if(played.begin(), played.end(), [](int16_t sample) { return sample != 0; });
    auto end = std::find_if(played.rbegin(), played.rend(), [](int16_t sample) { return sample != 0; }).base();
    return begin < end ? std::vector<int16_t>(begin, end) : std::vector<int16_t>{};
}

// Plays everything queued on the disk device and returns the file once the device is closed.
std::vector<int16_t> play_out(const std::filesystem::path& file) {
    EXPECT_TRUE(audio_world::wait_until([] { return audio_world::queued_samples() == 0; }));
    dwg::audio::shutdown_audio();
    return audio_world::read_samples(file);
}

TEST(AudioSectionOnDisk, PlaybackContinuesSampleForSampleAfterARestore) {
    for (uint32_t rate : {32000u, 22050u}) {
        SCOPED_TRACE(rate);
        dwg::test::TempFolder folder;
        std::mt19937 random(rate);
        std::vector<std::vector<int16_t>> after_save;
        for (size_t frames : {333u, 1024u, 77u}) {
            after_save.push_back(guest_buffer(random, frames));
        }
        auto feed_after_save = [&] {
            for (auto& guest : after_save) {
                dwg::audio::queue_audio_samples(guest.data(), guest.size(), 100);
            }
        };

        // The run that is saved: output queued and the resampler in the middle of a block.
        std::vector<uint8_t> section;
        std::vector<int16_t> continued;
        {
            audio_world::write_disk_audio_to(folder.path() / "saved-run.raw");
            audio_world::SdlAudio sdl("disk");
            start(rate);
            {
                AudioPlaybackPause hold;
                feed(random, {1500, 300}); // the second buffer stays staged
                {
                    AudioPause pause;
                    section = pause.capture();
                }
                ASSERT_FALSE(dwg::audio::audio_stream->staging().empty());
                feed_after_save();
            }
            continued = sound_of(play_out(folder.path() / "saved-run.raw"));
        }

        // Another run at another rate with output of its own, restored to the saved section.
        std::vector<int16_t> restored;
        {
            audio_world::write_disk_audio_to(folder.path() / "restored-run.raw");
            audio_world::SdlAudio sdl("disk");
            start(44100);
            {
                AudioPlaybackPause hold;
                feed(random, {4000});
                {
                    AudioPause pause;
                    pause.prepare(section);
                    pause.commit();
                }
                feed_after_save();
            }
            restored = sound_of(play_out(folder.path() / "restored-run.raw"));
        }
        ASSERT_GT(continued.size(), 2000u);
        EXPECT_EQ(restored.size(), continued.size());
        EXPECT_TRUE(restored == continued);
    }
}

TEST(AudioSectionOnDummy, ARestoredDeviceBufferStartsTheDeviceWhenThePauseEnds) {
    audio_world::SdlAudio sdl("dummy");
    start(32000);
    uint32_t granted = 0;
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        granted = dwg::audio::audio_callback_frames;
    }
    ASSERT_GT(granted, 0u);
    struct Case {
        size_t frames;
        SDL_AudioStatus status;
    };
    const Case cases[] = {{granted - 1, SDL_AUDIO_PAUSED}, {granted, SDL_AUDIO_PLAYING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        Section saved;
        saved.queued.assign(2 * c.frames, 1);
        {
            AudioPause pause;
            pause.prepare(saved.bytes());
            pause.commit();
        }
        std::lock_guard lock(dwg::audio::audio_mutex);
        EXPECT_EQ(SDL_GetAudioDeviceStatus(dwg::audio::audio_device), c.status);
        SDL_PauseAudioDevice(dwg::audio::audio_device, 1); // for the next row
        dwg::audio::audio_started = false;
    }
}

} // namespace
