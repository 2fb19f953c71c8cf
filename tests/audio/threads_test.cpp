#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/intake.hpp"
#include "profiler_state.hpp"
#include "re64/performance_profiler.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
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

// The audio output with the profiler on in detailed mode, in a child whose first profiler call reads
// its settings: the device callbacks on SDL's own audio thread record their begin, occupancy and end
// with rising callback numbers, and start, phase and stop follow the output's life. The child prints
// the stream's records from the recent ring, one "event <name> <argument0> <argument1> <own thread>"
// line each (own thread: 1 when the child's main thread recorded it).
TEST(AudioThreads, TheProfiledOutputRecordsItsCallbacksOnSdlsThreadAndItsLife) {
    for (const char* driver : {"dummy", "disk"}) {
        SCOPED_TRACE(driver);
        dwg::test::TempFolder folder("audio-profile");
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            RE64::ProfilerTesting::forgetStateInChild();
            setenv("RE64_PROFILE_MODE", "detailed", 1);
            setenv("RE64_PROFILE_OUTPUT", (folder.path() / "trace.json").c_str(), 1);
            setenv("RE64_PROFILE_JOURNAL_INTERVAL_MS", "25", 1);
            // Small stores: four producer slots, a ring of 16,384 events.
            setenv("RE64_PROFILE_MAX_EVENTS", "1000", 1);
            setenv("RE64_PROFILE_STREAM_BYTES", "47104", 1);
            setenv("RE64_PROFILE_EVENT_CAPACITY", "16384", 1);
            // The disk driver at its own pace (real time), so the ring keeps the whole short run.
            setenv("SDL_DISKAUDIOFILE", (folder.path() / "out.raw").c_str(), 1);
            RE64::ProfilerState& record = RE64::state();
            RE64::PerformanceProfiler::setThreadName("Audio test main");
            const uint32_t mainThread = RE64::passiveThreadId(record);
            audio_world::SdlAudio sdl(driver);
            dwg::audio::set_frequency(32000);
            if (!dwg::audio::initialize_audio()) {
                std::printf("no audio output\n");
                return;
            }
            // Half a second of the game's audio: enough queued for playback to start.
            dwg::audio::set_audio_activity(static_cast<dazaredovir::AudioActivity>(1));
            std::vector<int16_t> samples(1066, 500);
            for (int buffer = 0; buffer < 30; buffer++) {
                dwg::audio::queue_audio_samples(samples.data(), samples.size(), 100);
            }
            const auto callbackEnds = [&] {
                uint64_t busy = 0;
                int ends = 0;
                for (const RE64::Event& event : record.recentRing->snapshot(busy)) {
                    ends += RE64::eventName(event) == "Audio.CallbackEnd" ? 1 : 0;
                }
                return ends;
            };
            if (!audio_world::wait_until([&] { return callbackEnds() >= 4; })) {
                std::printf("fewer than four callbacks\n");
            }
            dwg::audio::shutdown_audio();
            uint64_t busy = 0;
            for (const RE64::Event& event : record.recentRing->snapshot(busy)) {
                const std::string_view name = RE64::eventName(event);
                if (name.starts_with("Audio.")) {
                    std::printf("event %.*s %llu %llu %d\n", int(name.size()), name.data(),
                                static_cast<unsigned long long>(event.argument0),
                                static_cast<unsigned long long>(event.argument1),
                                event.producerThreadId == mainThread ? 1 : 0);
                }
            }
        });
        ASSERT_TRUE(child.exited) << child.err;
        ASSERT_EQ(child.status, 0) << child.out << child.err;
        // The child ends without the sanitizers' exit status: their reports are read instead.
        EXPECT_EQ(child.err.find("Sanitizer"), std::string::npos) << child.err;

        std::vector<std::string> life;
        std::map<std::string, std::vector<uint64_t>> callbacks;
        std::istringstream lines(child.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string word, name;
            uint64_t argument0 = 0, argument1 = 0;
            int own = 0;
            fields >> word >> name >> argument0 >> argument1 >> own;
            ASSERT_EQ(word, "event") << child.out;
            if (name.starts_with("Audio.Callback")) {
                EXPECT_EQ(own, 0) << "on SDL's audio thread: " << line;
                callbacks[name].push_back(argument0);
            } else if (name != "Audio.StreamContext" && name != "Audio.ProducerFrames") {
                EXPECT_EQ(own, 1) << line;
                life.push_back(name + (name == "Audio.StreamPhase" ? " " + std::to_string(argument0) : ""));
            }
        }
        EXPECT_EQ(life.front(), "Audio.StreamStart") << child.out;
        EXPECT_NE(std::find(life.begin(), life.end(), "Audio.StreamPhase 1"), life.end()) << child.out;
        EXPECT_EQ(life.back(), "Audio.StreamStop") << child.out;
        EXPECT_EQ(std::count(life.begin(), life.end(), "Audio.InstrumentationError"), 0) << child.out;
        ASSERT_GE(callbacks["Audio.CallbackEnd"].size(), 4u) << child.out;
        for (const char* name : {"Audio.CallbackBeginV2", "Audio.CallbackOccupancy", "Audio.CallbackEnd"}) {
            const std::vector<uint64_t>& numbers = callbacks[name];
            for (size_t i = 1; i < numbers.size(); i++) {
                EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << name;
            }
        }
        EXPECT_EQ(callbacks["Audio.CallbackBeginV2"], callbacks["Audio.CallbackOccupancy"]);
    }
}

} // namespace
