#include "dazaredovir/threads.hpp"
#include "output_state.hpp"

namespace dwg::audio {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds poll_interval{100};
constexpr milliseconds paused_interval{20};
constexpr std::chrono::seconds retry_interval{2};

bool worker_wanted() {
    return reopen_device.load() || test_pending.load();
}

// Replaces the device (audio_mutex held on entry and on return; released around the close and the
// open, which can take long and must not hold up the guest intake).
void reopen_locked(std::unique_lock<std::mutex>& lock, steady_clock::time_point& retry_at) {
    bool was_silent = audio_device == 0;
    SDL_AudioDeviceID old_device = audio_device;
    if (old_device != 0) {
        SDL_PauseAudioDevice(old_device, 1);
    }
    audio_device = 0;
    lock.unlock();
    if (old_device != 0) {
        SDL_CloseAudioDevice(old_device);
    }
    auto [device, frames] = open_output();
    lock.lock();

    auto now = steady_clock::now();
    if (was_silent) {
        if (audio_playback_pauses == 0) {
            advance_silent_playback_locked(now);
        }
    } else {
        playback_clock.mark_consumed(now);
    }
    audio_device = device;
    audio_callback_frames = frames;
    audio_started = false;
    silent_playback_active = device == 0;
    start_audio_if_ready_locked();
    retry_at = now + retry_interval;
}

void start_test_tone() {
    std::lock_guard lock(audio_mutex);
    if (audio_playback_pauses != 0) {
        test_pending.store(true);
        return;
    }
    if (audio_device == 0) {
        return; // nothing to play it on
    }
    SDL_LockAudioDevice(audio_device);
    test_frames = test_tone_frames;
    SDL_UnlockAudioDevice(audio_device);
    audio_started = true;
    SDL_PauseAudioDevice(audio_device, 0);
}

} // namespace

void wake_worker() {
    device_wake.notify_one();
}

int watch_audio(void*, SDL_Event* event) {
    bool output_change = (event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED) &&
                         event->adevice.iscapture == 0;
    if (output_change || event->type == SDL_APP_DIDENTERFOREGROUND) {
        reopen_device.store(true);
        wake_worker();
    }
    return 1;
}

// SDL keeps per-thread state (its error text) that it frees by itself only on threads it created.
struct SdlThreadState {
    ~SdlThreadState() { SDL_TLSCleanup(); }
};

void output_worker(std::stop_token stop) {
    dazaredovir::set_native_thread_name("Audio Output");
    SdlThreadState sdl_thread_state;
    auto retry_at = steady_clock::now();
    while (!stop.stop_requested()) {
        {
            std::unique_lock wake(device_wake_mutex);
            device_wake.wait_for(wake, stop, poll_interval, worker_wanted);
        }
        if (stop.stop_requested()) {
            return;
        }
        std::unique_lock lock(audio_mutex);
        auto now = steady_clock::now();
        if (audio_playback_pauses > 0) {
            lock.unlock();
            std::unique_lock wake(device_wake_mutex);
            device_wake.wait_for(wake, stop, paused_interval, [] { return false; });
            continue;
        }
        if (audio_device != 0) {
            playback_clock.mark_consumed(now);
        } else {
            advance_silent_playback_locked(now);
        }

        bool reopen = reopen_device.exchange(false);
        if (!reopen) {
            reopen = audio_device == 0 ? now >= retry_at
                                       : SDL_GetAudioDeviceStatus(audio_device) == SDL_AUDIO_STOPPED;
        }
        if (reopen) {
            reopen_locked(lock, retry_at);
        }
        lock.unlock();

        if (test_pending.exchange(false)) {
            start_test_tone();
        }
    }
}

} // namespace dwg::audio
