#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"
#include "re64/performance_profiler.hpp"
#include "recorder_double.hpp"
#include "test_support/files.hpp"

namespace {

using dwg::audio::output_devices;
using dwg::audio::output_revision;

SDL_AudioDeviceID open_device() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    return dwg::audio::audio_device;
}

SDL_AudioStatus device_status() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    return SDL_GetAudioDeviceStatus(dwg::audio::audio_device);
}

void queue_frames(size_t frames) {
    std::vector<int16_t> samples(2 * frames, 100);
    dwg::audio::queue_audio_samples(samples.data(), samples.size(), 100);
}

bool revision_passes(uint64_t revision) {
    return audio_world::wait_until([&] { return output_revision() > revision; });
}

TEST(DummyDriver, TheDefaultDevicePlaysUnderItsGenericName) {
    audio_world::SdlAudio sdl("dummy");
    uint64_t before = output_revision();
    ASSERT_TRUE(dwg::audio::initialize_audio());
    EXPECT_TRUE(dwg::audio::initialize_audio()); // already running
    dwg::audio::OutputDevices now = output_devices();
    EXPECT_EQ(now.names, std::vector<std::string>{"System audio output device"});
    EXPECT_EQ(now.active, "System default"); // the driver cannot name its default
    EXPECT_EQ(now.message, "");
    EXPECT_FALSE(now.fallback);
    EXPECT_EQ(now.revision, output_revision());
    EXPECT_GT(now.revision, before);
    EXPECT_NE(open_device(), 0u);
}

TEST(DummyDriver, PlaybackStartsOnceAGrantedBufferIsQueuedAndPausesNest) {
    audio_world::SdlAudio sdl("dummy");
    dwg::audio::set_frequency(48000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    uint32_t granted = 0;
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        granted = dwg::audio::audio_callback_frames;
    }
    ASSERT_GT(granted, 0u);
    queue_frames(granted - 1);
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED);
    queue_frames(1);
    EXPECT_EQ(device_status(), SDL_AUDIO_PLAYING);

    audio_world::pause_playback();
    audio_world::pause_playback();
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED);
    audio_world::resume_playback();
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED);
    audio_world::resume_playback();
    EXPECT_EQ(device_status(), SDL_AUDIO_PLAYING);
}

TEST(DummyDriver, AStoppedGameNeverStartsTheDevice) {
    audio_world::SdlAudio sdl("dummy");
    dwg::audio::set_frequency(48000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    dwg::audio::set_audio_activity(dazaredovir::AudioActivity::Stopped);
    queue_frames(4096);
    EXPECT_EQ(device_status(), SDL_AUDIO_PAUSED);
}

TEST(DummyDriver, EachInitialisationOpensAProfilerStreamAndShutdownClosesIt) {
    RecorderDouble recorder(1, false);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    {
        audio_world::SdlAudio sdl("dummy");
        uint64_t first = dwg::audio::audio_profile_stream.load() + 1;
        ASSERT_TRUE(dwg::audio::initialize_audio());
        dwg::audio::shutdown_audio();
        dwg::audio::shutdown_audio(); // harmless
        ASSERT_TRUE(dwg::audio::initialize_audio());
        dwg::audio::shutdown_audio();
        std::string a = std::to_string(first);
        std::string b = std::to_string(first + 1);
        EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"audio start " + a + " 48000 2", "audio phase " + a + " 3",
                                                              "audio stop " + a, "audio start " + b + " 48000 2",
                                                              "audio phase " + b + " 3", "audio stop " + b}));
        EXPECT_EQ(open_device(), 0u);
        EXPECT_EQ(audio_world::queued_samples(), 0u);
    }
    RE64::PerformanceProfiler::installRecorder(nullptr);
}

TEST(OutputSelection, RefusedNamesChangeNothing) {
    audio_world::SdlAudio sdl(nullptr);
    uint64_t revision = output_revision();
    const std::string refused[] = {std::string(1025, 'a'), std::string("Speakers\0HDMI", 13)};
    for (const auto& name : refused) {
        SCOPED_TRACE(name.size());
        EXPECT_FALSE(dwg::audio::select_output(name));
    }
    EXPECT_TRUE(dwg::audio::select_output(std::string(1024, 'a'))); // the longest accepted
    EXPECT_EQ(output_revision(), revision + 1);
    EXPECT_TRUE(dwg::audio::select_output(std::string(1024, 'a'))); // the same name again
    EXPECT_EQ(output_revision(), revision + 1);
    EXPECT_EQ(output_devices().selected, std::string(1024, 'a'));
}

TEST(OutputSelection, AMissingDevicePlaysTheDefaultAndIsNeverOpenedByName) {
    dwg::test::TempFolder folder;
    audio_world::write_disk_audio_to(folder.path() / "played.raw");
    audio_world::SdlAudio sdl("disk");
    // The disk driver would take any name as a file to write.
    std::filesystem::path bogus = folder.path() / "not-a-device.raw";
    ASSERT_TRUE(dwg::audio::select_output(bogus.string()));
    ASSERT_TRUE(dwg::audio::initialize_audio());
    dwg::audio::OutputDevices now = output_devices();
    EXPECT_EQ(now.names, std::vector<std::string>{"System audio output device"});
    EXPECT_EQ(now.active, "System default");
    EXPECT_EQ(now.message, "The selected output is not connected.");
    EXPECT_TRUE(now.fallback);
    EXPECT_NE(open_device(), 0u);

    // Selecting the listed device reopens on it by name.
    uint64_t revision = output_revision();
    ASSERT_TRUE(dwg::audio::select_output("System audio output device"));
    ASSERT_TRUE(revision_passes(revision + 1));
    now = output_devices();
    EXPECT_EQ(now.active, "System audio output device");
    EXPECT_EQ(now.message, "");
    EXPECT_FALSE(now.fallback);
    EXPECT_FALSE(std::filesystem::exists(bogus));
}

TEST(NoDevice, TheSilentClockDrainsUntilADeviceAppears) {
    dwg::test::TempFolder folder;
    std::filesystem::path blocker = folder.path() / "regular-file";
    std::ofstream(blocker) << "not a folder";
    audio_world::write_disk_audio_to(blocker / "played.raw");
    audio_world::SdlAudio sdl("disk");
    dwg::audio::set_frequency(48000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    dwg::audio::OutputDevices now = output_devices();
    EXPECT_EQ(now.active, "");
    EXPECT_EQ(now.message.rfind("Audio unavailable: ", 0), 0u) << now.message;
    EXPECT_FALSE(now.fallback);
    EXPECT_EQ(open_device(), 0u);
    // The worker's first pass retries at once (and fails again); the next retry is 2 s away.
    ASSERT_TRUE(revision_passes(now.revision));

    dwg::audio::test_output(100); // nothing to play it on: dropped
    ASSERT_TRUE(audio_world::wait_until([] { return !dwg::audio::test_pending.load(); }));
    EXPECT_EQ(dwg::audio::test_frames, 0);

    queue_frames(2400); // 50 ms of output
    EXPECT_GT(audio_world::queued_samples(), 0u);
    EXPECT_TRUE(audio_world::wait_until([] { return audio_world::queued_samples() == 0; }));

    audio_world::write_disk_audio_to(folder.path() / "played.raw");
    uint64_t revision = output_revision();
    SDL_Event added{};
    added.type = SDL_AUDIODEVICEADDED;
    added.adevice.iscapture = 0;
    SDL_PushEvent(&added);
    ASSERT_TRUE(revision_passes(revision));
    now = output_devices();
    EXPECT_EQ(now.active, "System default");
    EXPECT_EQ(now.message, "");
    EXPECT_NE(open_device(), 0u);
}

TEST(DeviceWatch, OutputHotPlugAndForegroundAskForAReopen) {
    struct Case {
        uint32_t type;
        uint8_t capture;
        bool reopen;
    };
    const Case cases[] = {
        {SDL_AUDIODEVICEADDED, 0, true},       {SDL_AUDIODEVICEREMOVED, 0, true},
        {SDL_AUDIODEVICEADDED, 1, false},      {SDL_AUDIODEVICEREMOVED, 1, false},
        {SDL_APP_DIDENTERFOREGROUND, 0, true}, {SDL_APP_DIDENTERBACKGROUND, 0, false},
        {SDL_KEYDOWN, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        dwg::audio::reopen_device.store(false);
        SDL_Event event{};
        event.type = c.type;
        if (c.type == SDL_AUDIODEVICEADDED || c.type == SDL_AUDIODEVICEREMOVED) {
            event.adevice.iscapture = c.capture;
        }
        EXPECT_EQ(dwg::audio::watch_audio(nullptr, &event), 1);
        EXPECT_EQ(dwg::audio::reopen_device.load(), c.reopen);
    }
}

} // namespace
