#include "output_state.hpp"
#include "re64/performance_profiler.hpp"

namespace dwg::audio {

bool initialize_audio() {
    std::lock_guard lifecycle(device_lifecycle_mutex);
    if (device_worker.joinable()) {
        return true;
    }
    std::lock_guard lock(audio_mutex);
    audio_failed = false;
    audio_output_frequency = output_frequency;
    {
        std::lock_guard phase(audio_phase_mutex);
        audio_activity = 0;
        uint64_t stream = audio_profile_stream.fetch_add(1) + 1;
        RE64::AudioProfile::start(stream, output_frequency, 2);
        audio_profile_active = true;
    }
    if (!open_audio_locked(audio_input_frequency)) {
        audio_failed = true;
        finish_audio_profile_locked();
        return false;
    }

    auto [device, frames] = open_output();
    audio_device = device;
    audio_callback_frames = frames;
    silent_playback_active = device == 0;
    playback_clock.reset(std::chrono::steady_clock::now(), audio_playback_pauses != 0);
    reopen_device.store(false);
    test_pending.store(false);
    start_audio_if_ready_locked();

    SDL_AddEventWatch(watch_audio, nullptr);
    try {
        device_worker = std::jthread(output_worker);
    } catch (...) {
        SDL_DelEventWatch(watch_audio, nullptr);
        if (audio_device != 0) {
            SDL_CloseAudioDevice(audio_device);
        }
        audio_device = 0;
        audio_stream.reset();
        finish_audio_profile_locked();
        throw;
    }
    return true;
}

void shutdown_audio() {
    std::lock_guard lifecycle(device_lifecycle_mutex);
    {
        std::lock_guard phase(audio_phase_mutex);
        if (audio_activity != activity_stopped) {
            audio_activity = activity_stopped;
            report_phase_locked(activity_stopped);
        }
    }
    SDL_DelEventWatch(watch_audio, nullptr);
    device_worker.request_stop();
    wake_worker();
    if (device_worker.joinable()) {
        device_worker.join();
    }

    std::lock_guard lock(audio_mutex);
    if (audio_device != 0) {
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
    audio_stream.reset();
    finish_audio_profile_locked();
    audio_started = false;
    test_frames = 0; // the device is closed: no callback reads it
    silent_playback_active = false;
    audio_callback_frames = 0;
    audio_output_frequency = 0;
    audio_output.clear();
}

bool output_failed() {
    std::lock_guard lock(audio_mutex);
    return audio_failed;
}

} // namespace dwg::audio
