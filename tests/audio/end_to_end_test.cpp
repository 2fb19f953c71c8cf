#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "dazaredovir/audio.hpp"
#include "output_state.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

namespace {

namespace fs = std::filesystem;

size_t first_nonzero(const std::vector<int16_t>& samples) {
    return static_cast<size_t>(
        std::find_if(samples.begin(), samples.end(), [](int16_t sample) { return sample != 0; }) - samples.begin());
}

// Where `expected` sits in the played file: after whole device buffers of silence, followed only by
// silence.
void expect_played_exactly(const std::vector<int16_t>& played, const std::vector<int16_t>& expected,
                           uint32_t buffer_frames) {
    size_t lead = first_nonzero(played);
    size_t expected_lead = first_nonzero(expected);
    ASSERT_LT(lead, played.size()) << "nothing was played";
    ASSERT_GE(lead, expected_lead);
    size_t offset = lead - expected_lead;
    EXPECT_EQ(offset % (2 * buffer_frames), 0u) << "playback did not start at a buffer";
    ASSERT_GE(played.size(), offset + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin() + static_cast<long>(offset)));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(offset + expected.size()), played.end(),
                            [](int16_t sample) { return sample == 0; }));
}

uint32_t granted_frames() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    return dwg::audio::audio_callback_frames;
}

class DiskOutput : public testing::Test {
protected:
    DiskOutput() { audio_world::write_disk_audio_to(file); }
    dwg::test::TempFolder folder;
    fs::path file = folder.path() / "played.raw";
};

TEST_F(DiskOutput, AGuestBufferReachesTheDeviceConvertedSampleForSample) {
    audio_world::SdlAudio sdl("disk");
    audio_world::install_adapter(100);
    dazaredovir::set_audio_frequency(48000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    uint32_t granted = granted_frames();
    ASSERT_GT(granted, 0u);

    // Guest memory holds each frame as one word with its halves exchanged.
    std::mt19937 random(11);
    const size_t frames = 3 * granted + 17;
    std::vector<int16_t> left_right(2 * frames);
    for (auto& sample : left_right) {
        sample = static_cast<int16_t>(random());
    }
    left_right[0] = 1234;
    std::vector<int16_t> guest = audio_world::guest_layout(left_right);
    std::vector<uint8_t> rdram(0x800000);
    std::memcpy(rdram.data() + 0x200000, guest.data(), guest.size() * 2);
    dazaredovir::queue_audio_buffer(rdram.data(), static_cast<int32_t>(0x80200000u),
                                    static_cast<uint32_t>(guest.size() * 2));
    ASSERT_TRUE(audio_world::wait_until([] { return audio_world::queued_samples() == 0; }));
    dwg::audio::shutdown_audio(); // closes the file

    std::vector<int16_t> expected(left_right.size());
    std::transform(left_right.begin(), left_right.end(), expected.begin(),
                   [](int16_t sample) { return static_cast<int16_t>(sample * 100 / 200); });
    expect_played_exactly(audio_world::read_samples(file), expected, granted);
}

int tone_frames_left() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    SDL_LockAudioDevice(dwg::audio::audio_device);
    int left = dwg::audio::test_frames;
    SDL_UnlockAudioDevice(dwg::audio::audio_device);
    return left;
}

// sox's "stat" report on a raw 48 kHz stereo file, by label.
std::map<std::string, double> sox_stat(const fs::path& file) {
    dwg::test::ProgramResult sox = dwg::test::run_program(
        {"sox", "-t", "raw", "-r", "48000", "-e", "signed-integer", "-b", "16", "-c", "2", "-L", file.string(), "-n",
         "stat"});
    EXPECT_TRUE(sox.exited && sox.status == 0) << sox.err;
    std::map<std::string, double> values;
    std::istringstream lines(sox.err); // sox reports on standard error
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            values[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1);
        }
    }
    return values;
}

TEST_F(DiskOutput, TheTestToneIsPlayedExactlyAndSoxAgrees) {
    audio_world::SdlAudio sdl("disk");
    ASSERT_TRUE(dwg::audio::initialize_audio());
    uint32_t granted = granted_frames();
    dwg::audio::test_output(150);
    ASSERT_TRUE(audio_world::wait_until([] { return dwg::audio::test_volume.load() == 100 && tone_frames_left() == 0 &&
                                                    !dwg::audio::test_pending.load(); }));
    dwg::audio::shutdown_audio();

    std::vector<int16_t> played = audio_world::read_samples(file);
    std::vector<int16_t> tone = audio_world::expected_tone(100);
    expect_played_exactly(played, tone, granted);

    std::map<std::string, double> stat = sox_stat(file);
    ASSERT_TRUE(stat.count("Maximum amplitude")) << "sox gave no report";
    double peak = *std::max_element(tone.begin(), tone.end());
    double trough = *std::min_element(tone.begin(), tone.end());
    double squares = 0;
    for (int16_t sample : tone) {
        squares += static_cast<double>(sample) * sample;
    }
    EXPECT_EQ(stat["Samples read"], static_cast<double>(played.size()));
    EXPECT_NEAR(stat["Maximum amplitude"], peak / 32768.0, 1e-6);
    EXPECT_NEAR(stat["Minimum amplitude"], trough / 32768.0, 1e-6);
    EXPECT_NEAR(stat["RMS     amplitude"], std::sqrt(squares / static_cast<double>(played.size())) / 32768.0, 2e-6);
    EXPECT_NEAR(peak, 4000, 10);
}

} // namespace
