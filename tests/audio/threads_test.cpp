#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio/save_state.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"

namespace {

// The guest intake, SDL's device callback, the worker's reopens and the UI's requests all at once,
// on the dummy driver (which plays in real time on its own thread).
TEST(AudioThreads, IntakeCallbackReopenAndUserRequestsRunTogether) {
    audio_world::SdlAudio sdl("dummy");
    dwg::audio::set_frequency(32000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    std::atomic<bool> done{false};

    std::thread guest([&] {
        std::vector<int16_t> samples(1066, 500);
        for (int buffer = 0; buffer < 150; ++buffer) {
            dwg::audio::queue_audio_samples(samples.data(), samples.size(), 100);
            auto [remaining, pending] = dwg::audio::audio_queue_state();
            EXPECT_LE(pending, 1024u);
            (void)remaining;
            if (buffer == 75) {
                dwg::audio::set_frequency(44100);
            }
            dwg::audio::set_audio_activity(static_cast<dazaredovir::AudioActivity>(buffer % 2));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done.store(true);
    });
    std::thread user_interface([&] {
        const char* names[] = {"", "System audio output device", "Missing device"};
        for (int i = 0; !done.load(); ++i) {
            dwg::audio::select_output(names[i % 3]);
            dwg::audio::test_output(i % 120);
            if (i % 5 == 0) {
                dwg::audio::refresh_outputs();
            }
            dwg::audio::OutputDevices now = dwg::audio::output_devices();
            EXPECT_LE(now.revision, dwg::audio::output_revision());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread save_state([&] {
        while (!done.load()) {
            audio_world::pause_playback();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            audio_world::resume_playback();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    guest.join();
    user_interface.join();
    save_state.join();

    EXPECT_FALSE(dwg::audio::output_failed());
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        EXPECT_EQ(dwg::audio::audio_input_frequency, 44100u);
        EXPECT_EQ(dwg::audio::audio_playback_pauses, 0u);
    }
    uint64_t read = dwg::audio::audio_output.read_position();
    uint64_t write = dwg::audio::audio_output.write_position();
    EXPECT_LE(read, write);
    EXPECT_EQ(read % 2, 0u);
    EXPECT_EQ(write % 2, 0u);
    dwg::audio::shutdown_audio();
    EXPECT_EQ(dwg::audio::audio_output.write_position(), 0u);
}

// As a save-state transaction runs it: the pause is made and ended on one thread, while capture,
// prepare and commit run on another (the graphics thread) and the guest keeps queueing.
TEST(AudioThreads, TheSectionIsWorkedOnByAnotherThreadWhileThePauseHolds) {
    audio_world::SdlAudio sdl("dummy");
    audio_world::install_adapter(100);
    dazaredovir::set_audio_frequency(32000);
    ASSERT_TRUE(dwg::audio::initialize_audio());
    std::atomic<bool> done{false};
    std::thread guest([&] {
        std::vector<int16_t> samples(700, 321);
        while (!done.load()) {
            dwg::audio::queue_audio_samples(samples.data(), samples.size(), 100);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int round = 0; round < 10; ++round) {
        dwg::state::AudioPause pause;
        std::vector<uint8_t> section;
        std::thread graphics([&] {
            section = pause.capture();
            pause.prepare(section);
            pause.commit();
        });
        graphics.join();
        EXPECT_EQ(section.size() % 2, 0u);
    }
    done.store(true);
    guest.join();
    EXPECT_FALSE(dwg::audio::output_failed());
    std::lock_guard lock(dwg::audio::audio_mutex);
    EXPECT_EQ(dwg::audio::audio_playback_pauses, 0u);
}

} // namespace
