#include <limits>
#include <stdexcept>

#include "output_state.hpp"
#include "re64/performance_profiler.hpp"

namespace dwg::audio {

namespace {

bool activity_stopped_now() {
    std::lock_guard phase(audio_phase_mutex);
    return audio_activity == activity_stopped;
}

bool enough_queued_locked() {
    return audio_callback_frames > 0 && audio_output.queued() >= 2 * uint64_t{audio_callback_frames};
}

} // namespace

void report_phase_locked(uint64_t phase) {
    if (audio_profile_active) {
        RE64::AudioProfile::phase(audio_profile_stream.load(), static_cast<RE64::AudioProfile::Phase>(phase));
    }
}

void start_audio_if_ready_locked() {
    if (audio_device == 0 || audio_playback_pauses != 0 || audio_started || !enough_queued_locked()) {
        return;
    }
    std::lock_guard phase(audio_phase_mutex);
    if (audio_activity != activity_stopped) {
        audio_started = true;
        SDL_PauseAudioDevice(audio_device, 0);
    }
}

void pause_playback_locked() {
    if (!audio_stream) {
        throw std::runtime_error("Audio output is unavailable for saving state");
    }
    if (audio_playback_pauses == std::numeric_limits<uint32_t>::max()) {
        throw std::overflow_error("Audio playback pause ownership overflow");
    }
    if (audio_playback_pauses != 0) {
        ++audio_playback_pauses;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (silent_playback_active) {
        advance_silent_playback_locked(now);
    } else {
        playback_clock.mark_consumed(now);
    }
    playback_clock.freeze(now);
    ++audio_playback_pauses;
    if (audio_device != 0) {
        SDL_PauseAudioDevice(audio_device, 1);
    }
    std::lock_guard phase(audio_phase_mutex);
    audio_transaction_paused = true;
    report_phase_locked(audio_activity == activity_stopped ? activity_stopped : activity_paused);
}

void resume_playback_locked() {
    if (audio_playback_pauses == 0 || --audio_playback_pauses != 0) {
        return;
    }
    playback_clock.resume(std::chrono::steady_clock::now());
    {
        std::lock_guard phase(audio_phase_mutex);
        audio_transaction_paused = false;
        report_phase_locked(audio_activity);
    }
    if (audio_device == 0 || activity_stopped_now()) {
        return;
    }
    if (audio_started) {
        SDL_PauseAudioDevice(audio_device, 0);
    } else {
        start_audio_if_ready_locked();
    }
}

void advance_silent_playback_locked(PlaybackClock::TimePoint now) {
    audio_output.discard_frames(playback_clock.take_frames(now, output_frequency));
}

void finish_audio_profile_locked() {
    std::lock_guard phase(audio_phase_mutex);
    if (!audio_profile_active) {
        return;
    }
    if (audio_activity != activity_stopped) { // a stop already reported is not reported twice
        audio_activity = activity_stopped;
        report_phase_locked(activity_stopped);
    }
    RE64::AudioProfile::stop(audio_profile_stream.load());
    audio_profile_active = false;
}

} // namespace dwg::audio
