#include "audio_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>
#include <thread>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "dazaredovir/audio.hpp"
#include "output_state.hpp"
#include "test_support/files.hpp"

namespace audio_world {

namespace {

std::atomic<double> adapter_volume{100.0};
std::atomic<int> stopped{0};

} // namespace

// The output's process-wide state as a fresh process has it, so the tests of a suite, which share one
// process, each start from it.
void reset_output_state() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    dwg::audio::audio_playback_pauses = 0;
    dwg::audio::audio_input_frequency = 32000;
    dwg::audio::audio_failed = false;
    dwg::audio::audio_output.clear();
    dwg::audio::audio_output.underrun_samples.store(0);
    dwg::audio::playback_clock.reset(std::chrono::steady_clock::now(), false);
    dwg::audio::reopen_device.store(false);
    dwg::audio::test_pending.store(false);
    dwg::audio::test_volume.store(100);
    std::lock_guard devices_lock(dwg::audio::devices_mutex);
    dwg::audio::devices = {};
    dazaredovir::state::restore_audio({48000, 0.5f});
}

SdlAudio::SdlAudio(const char* driver) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        ADD_FAILURE() << "SDL events: " << SDL_GetError();
    }
    if (driver != nullptr && SDL_AudioInit(driver) != 0) {
        ADD_FAILURE() << "SDL audio driver " << driver << ": " << SDL_GetError();
    }
}

SdlAudio::~SdlAudio() {
    dwg::audio::shutdown_audio();
    dazaredovir::set_audio_callbacks({});
    reset_output_state();
    SDL_AudioQuit();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void write_disk_audio_to(const std::filesystem::path& file) {
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}

std::vector<int16_t> read_samples(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes = dwg::test::read_file_bytes(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::string without_disk_driver_notes(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CRITICAL: ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

void install_adapter(double volume) {
    adapter_volume.store(volume);
    stopped.store(0);
    dazaredovir::audio_callbacks_t table{};
    table.queue_samples = [](int16_t* samples, size_t count) {
        dwg::audio::queue_audio_samples(samples, count, adapter_volume.load());
    };
    table.queued_frames = [] { return static_cast<size_t>(dwg::audio::audio_queue_state().first); };
    table.set_frequency = dwg::audio::set_frequency;
    table.set_audio_activity = [](dazaredovir::AudioActivity activity) {
        if (activity == dazaredovir::AudioActivity::Stopped) {
            stopped.fetch_add(1);
        }
        dwg::audio::set_audio_activity(activity);
    };
    table.shutdown_audio = dwg::audio::shutdown_audio;
    dazaredovir::set_audio_callbacks(table);
}

int stopped_reports() {
    return stopped.load();
}

void pause_playback() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    dwg::audio::pause_playback_locked();
}

void resume_playback() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    dwg::audio::resume_playback_locked();
}

std::vector<int16_t> take_queue() {
    std::vector<int16_t> samples(dwg::audio::audio_output.queued());
    samples.resize(dwg::audio::audio_output.take(samples.data(), samples.size()));
    return samples;
}

uint64_t queued_samples() {
    return dwg::audio::audio_output.queued();
}

std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<int16_t> expected_tone(int volume) {
    constexpr int frames = 28800;
    std::vector<int16_t> tone(2 * frames);
    for (int h = 0; h < frames; ++h) {
        int t = frames - h;
        double s = std::sin(h * 2.0 * std::numbers::pi * 440.0 / 48000.0);
        double envelope = std::min(t / 480.0, std::min(h / 480.0, 1.0));
        auto value = static_cast<int16_t>(static_cast<int>(volume * s * 40.0 * envelope));
        tone[2 * static_cast<size_t>(h)] = value;
        tone[2 * static_cast<size_t>(h) + 1] = value;
    }
    return tone;
}

std::vector<int16_t> guest_layout(const std::vector<int16_t>& left_right) {
    std::vector<int16_t> guest(left_right.size());
    for (size_t i = 0; i + 1 < left_right.size(); i += 2) {
        guest[i] = left_right[i + 1];
        guest[i + 1] = left_right[i];
    }
    return guest;
}

} // namespace audio_world
