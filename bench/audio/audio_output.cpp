// The audio output's two hot paths next to the floor each of them stands on, measured in the same
// run: the device callback for 512 frames next to a plain 2,048-byte memcpy, and 10 ms of guest
// intake at 32,000 Hz (conversion, resampling, queueing) next to SDL_AudioStreamPut + Get alone.
//
//   bench_audio_output [rounds]

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "output_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int callbacks_per_round = 20000;
constexpr int intakes_per_round = 5000;
constexpr size_t callback_bytes = 2048;
constexpr size_t intake_samples = 640; // 320 frames: 10 ms at 32 kHz

volatile int16_t sink;

double nanoseconds_per(Clock::duration duration, int count) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count()) / count;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double time_callbacks() {
    std::vector<int16_t> fill(callback_bytes / 2, 321);
    dwg::audio::audio_output.clear();
    for (int i = 0; i < callbacks_per_round; ++i) {
        dwg::audio::audio_output.append(fill.data(), fill.size());
    }
    std::vector<int16_t> buffer(callback_bytes / 2);
    auto start = Clock::now();
    for (int i = 0; i < callbacks_per_round; ++i) {
        dwg::audio::device_callback(nullptr, reinterpret_cast<Uint8*>(buffer.data()), callback_bytes);
        sink = buffer[static_cast<size_t>(i) % buffer.size()];
    }
    return nanoseconds_per(Clock::now() - start, callbacks_per_round);
}

// Reads as much memory as the callbacks do (40 MB, mostly outside the caches), in the same order.
double time_memcpy(const std::vector<int16_t>& source) {
    std::vector<int16_t> buffer(callback_bytes / 2);
    auto start = Clock::now();
    for (int i = 0; i < callbacks_per_round; ++i) {
        std::memcpy(buffer.data(), source.data() + static_cast<size_t>(i) * buffer.size(), callback_bytes);
        sink = buffer[static_cast<size_t>(i) % buffer.size()];
    }
    return nanoseconds_per(Clock::now() - start, callbacks_per_round);
}

double time_intake(std::vector<int16_t>& guest) {
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        dwg::audio::audio_output.clear(); // playback is paused: nothing consumes
    }
    auto start = Clock::now();
    for (int i = 0; i < intakes_per_round; ++i) {
        dwg::audio::queue_audio_samples(guest.data(), guest.size(), 80);
    }
    return nanoseconds_per(Clock::now() - start, intakes_per_round);
}

double time_sdl_stream(SDL_AudioStream* stream, const std::vector<int16_t>& input) {
    std::vector<int16_t> output(2 * input.size());
    auto start = Clock::now();
    for (int i = 0; i < intakes_per_round; ++i) {
        SDL_AudioStreamPut(stream, input.data(), static_cast<int>(input.size() * 2));
        int got = SDL_AudioStreamGet(stream, output.data(), static_cast<int>(output.size() * 2));
        sink = output[static_cast<size_t>(got > 0 ? got / 2 - 1 : 0)];
    }
    return nanoseconds_per(Clock::now() - start, intakes_per_round);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds >= 1]\n", argv[0]);
        return 1;
    }
    // No device: the silent clock stands in, and a playback pause stops it from consuming.
    dwg::audio::set_frequency(32000);
    if (!dwg::audio::initialize_audio()) {
        std::fprintf(stderr, "audio output did not start: %s\n", SDL_GetError());
        return 1;
    }
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        dwg::audio::pause_playback_locked();
    }
    std::vector<int16_t> guest(intake_samples);
    for (size_t i = 0; i < guest.size(); ++i) {
        guest[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, 32000, AUDIO_S16LSB, 2, 48000);

    std::vector<int16_t> source(callback_bytes / 2 * callbacks_per_round, 321);
    std::vector<double> callback, copy, intake, sdl;
    for (int round = 0; round < rounds; ++round) {
        callback.push_back(time_callbacks());
        copy.push_back(time_memcpy(source));
        intake.push_back(time_intake(guest));
        sdl.push_back(time_sdl_stream(stream, guest));
    }
    SDL_FreeAudioStream(stream);
    {
        std::lock_guard lock(dwg::audio::audio_mutex);
        dwg::audio::resume_playback_locked();
    }
    dwg::audio::shutdown_audio();

    std::printf("device callback, 512 frames:   %8.1f ns   2,048-byte memcpy: %8.1f ns   ratio %.2f\n",
                median(callback), median(copy), median(callback) / median(copy));
    std::printf("intake, 10 ms at 32,000 Hz:    %8.1f ns   SDL put + get:     %8.1f ns   ratio %.2f\n",
                median(intake), median(sdl), median(intake) / median(sdl));
    return 0;
}
