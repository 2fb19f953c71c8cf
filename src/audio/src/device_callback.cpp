#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "output_state.hpp"
#include "re64/performance_profiler.hpp"

namespace dwg::audio {

namespace {

constexpr double tone_hertz = 440.0;
constexpr double tone_scale = 40.0;   // at volume 100 the peak is 4,000
constexpr double fade_frames = 480.0; // 10 ms in and out

// Mixes the test tone over the buffer's frames and returns the frames of tone still to play.
int mix_test_tone(int16_t* samples, size_t frames, int remaining, int volume) {
    for (size_t frame = 0; frame < frames && remaining > 0; ++frame, --remaining) {
        double played = test_tone_frames - remaining;
        double wave = std::sin(played * 2.0 * std::numbers::pi * tone_hertz / output_frequency);
        double envelope = std::min(remaining / fade_frames, std::min(played / fade_frames, 1.0));
        auto added = static_cast<int32_t>(volume * wave * tone_scale * envelope);
        for (int channel = 0; channel < 2; ++channel) {
            int16_t& sample = samples[2 * frame + static_cast<size_t>(channel)];
            sample = static_cast<int16_t>(std::clamp<int32_t>(sample + added, -32768, 32767));
        }
    }
    return remaining;
}

} // namespace

void device_callback(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t requested = len > 0 ? static_cast<size_t>(len) / 2 : 0;
    bool profiling = RE64::PerformanceProfiler::enabled();
    uint64_t callback = 0;
    uint64_t profile_stream = audio_profile_stream.load(std::memory_order_relaxed);
    if (profiling) {
        callback = audio_profile_callback.fetch_add(1, std::memory_order_relaxed) + 1;
        RE64::AudioProfile::callbackBegin(profile_stream, callback, requested / 2, audio_output.queued() / 2);
    }

    size_t taken = audio_output.take(out, requested);
    std::memset(out + taken, 0, (requested - taken) * sizeof(int16_t));
    size_t underrun = requested - taken;
    if (underrun != 0) {
        audio_output.underrun_samples.fetch_add(underrun, std::memory_order_relaxed);
    }

    if (test_frames > 0 && requested >= 2) {
        test_frames = mix_test_tone(out, requested / 2, test_frames, test_volume.load(std::memory_order_relaxed));
    }

    if (profiling) {
        RE64::AudioProfile::callbackEnd(profile_stream, callback, underrun / 2);
    }
}

} // namespace dwg::audio
