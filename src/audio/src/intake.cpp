#include "audio/intake.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "output_state.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/start.hpp"

namespace dwg::audio {

namespace {

constexpr size_t largest_buffer = 0x3FFFFFFF;

// Reused by every buffer, so the intake stops allocating once they reach their working size.
std::vector<int16_t> converted; // guarded by audio_mutex
std::vector<int16_t> resampled; // guarded by audio_mutex

int volume_percent(double volume) {
    if (volume < 0) {
        return 0;
    }
    return volume > 100 ? 100 : static_cast<int>(volume);
}

// Guest words hold a frame with its halves exchanged; the output wants left first. Scaled so that
// 100 percent is half amplitude, truncating toward zero.
void convert(const int16_t* in, int16_t* out, size_t count, int32_t volume) {
    for (size_t i = 0; i < count; i += 2) {
        out[i] = static_cast<int16_t>(int32_t{in[i + 1]} * volume / 200);
        out[i + 1] = static_cast<int16_t>(int32_t{in[i]} * volume / 200);
    }
}

void record_intake_counters(size_t count) {
    RE64::PerformanceProfiler::recordCounter("Audio.Native.BufferFrames", static_cast<double>(count / 2), 0,
                                             audio_input_frequency, audio_output_frequency);
    RE64::PerformanceProfiler::recordCounter("Audio.Host.QueuedFramesBeforeSubmit",
                                             static_cast<double>(audio_output.queued() / 2), 0, 0, 0);
    RE64::PerformanceProfiler::recordCounter("Audio.Host.UnderrunFrames",
                                             static_cast<double>(audio_output.underrun_samples.load() / 2), 0, 0, 0);
}

void record_queue_counters(uint64_t remaining, uint64_t pending) {
    auto record = [](const char* name, uint64_t value) {
        RE64::PerformanceProfiler::recordCounter(name, static_cast<double>(value), 0, audio_input_frequency,
                                                 audio_output_frequency);
    };
    record("Audio.Native.RemainingFrames", remaining);
    record("Audio.Native.PendingInputFrames", pending);
    record("Audio.Native.AuthoredRemainingFrames", remaining + pending);
}

uint64_t profile_stream() {
    return audio_profile_stream.load();
}

} // namespace

void queue_audio_samples(int16_t* samples, size_t count, double volume) {
    if (count == 0) {
        return;
    }
    if (samples == nullptr || count > largest_buffer || count % 2 != 0) {
        throw std::runtime_error("Invalid host stereo audio input extent");
    }
    if (!std::isfinite(volume)) {
        throw std::runtime_error("Invalid host audio volume");
    }

    bool failed = false;
    char reason[256] = {};
    {
        std::lock_guard lock(audio_mutex);
        if (!audio_stream) {
            return;
        }
        if (RE64::PerformanceProfiler::enabled()) {
            record_intake_counters(count);
        }
        converted.resize(count);
        convert(samples, converted.data(), count, volume_percent(volume));
        try {
            audio_stream->put(converted);
            audio_stream->take_available(resampled);
            audio_output.append(resampled.data(), resampled.size());
            RE64::AudioProfile::produced(profile_stream(), count / 2, resampled.size() / 2);
            start_audio_if_ready_locked();
        } catch (const std::exception& e) {
            audio_failed = true;
            failed = true;
            std::snprintf(reason, sizeof(reason), "%s", e.what());
        }
    }
    // Ending the run calls into the runtime (and back into this component): outside the lock.
    if (failed) {
        std::fprintf(stderr, "Audio output failed: %s\n", reason);
        dazaredovir::quit();
    }
}

bool open_audio_locked(uint32_t input_rate) {
    if (input_rate == 0 || input_rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        SDL_SetError("Audio input frequency must be positive and fit a native integer");
        return false;
    }
    std::unique_ptr<StateStream> next;
    try {
        next = std::make_unique<StateStream>(input_rate, audio_output_frequency);
        if (audio_stream) {
            // Everything the old rate still holds goes out before the new rate's first sample.
            std::vector<int16_t> drained;
            audio_stream->finish(drained);
            audio_output.append(drained.data(), drained.size());
            RE64::AudioProfile::produced(profile_stream(), 0, drained.size() / 2);
            audio_stream.reset();
        }
        audio_stream = std::move(next);
        audio_input_frequency = input_rate;
        start_audio_if_ready_locked();
        return true;
    } catch (const std::exception& e) {
        SDL_SetError("%s", e.what());
        next.reset();
        audio_stream.reset();
        if (audio_device != 0) {
            SDL_CloseAudioDevice(audio_device);
            audio_device = 0;
        }
        finish_audio_profile_locked();
        audio_started = false;
        audio_output_frequency = 0;
        audio_callback_frames = 0;
        return false;
    }
}

void set_frequency(uint32_t hertz) {
    {
        std::lock_guard lock(audio_mutex);
        if (hertz == audio_input_frequency) {
            return;
        }
        if (!audio_stream) {
            audio_input_frequency = hertz;
            return;
        }
        if (open_audio_locked(hertz)) {
            return;
        }
        audio_failed = true;
    }
    // SDL's error text is per thread: still this call's.
    std::fprintf(stderr, "Failed to change audio frequency: %s\n", SDL_GetError());
    dazaredovir::quit();
}

std::pair<uint64_t, uint64_t> audio_queue_state() {
    std::lock_guard lock(audio_mutex);
    if (!audio_stream || audio_output_frequency == 0) {
        return {0, 0};
    }
    uint64_t remaining = uint64_t{audio_input_frequency} * (audio_output.queued() / 2) / audio_output_frequency;
    uint64_t pending = audio_stream->pending_samples() / 2;
    if (RE64::PerformanceProfiler::enabled()) {
        record_queue_counters(remaining, pending);
    }
    return {remaining, pending};
}

void set_audio_activity(dazaredovir::AudioActivity activity) {
    auto value = static_cast<uint64_t>(activity);
    if (value > 6) {
        throw std::runtime_error("Invalid native audio activity");
    }
    std::lock_guard phase(audio_phase_mutex);
    if (audio_activity == activity_stopped || audio_activity == value) {
        return;
    }
    audio_activity = value;
    report_phase_locked(value != activity_stopped && audio_transaction_paused ? activity_paused : value);
}

} // namespace dwg::audio
