#pragma once

// State shared by the audio output's files (device, worker, intake, lifecycle) and reached by its
// tests. Lock order: device_lifecycle_mutex, audio_mutex, audio_phase_mutex; audio_mutex before
// devices_mutex. device_wake_mutex is taken alone, by the worker only. No lock is held while code
// outside the component runs.

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "audio/output.hpp"
#include "audio/state_stream.hpp"
#include "output_queue.hpp"
#include "playback_clock.hpp"

namespace dwg::audio {

constexpr uint32_t output_frequency = 48000;
constexpr uint16_t requested_device_frames = 512;
constexpr int test_tone_frames = 28800;
constexpr uint64_t activity_stopped = 3;
constexpr uint64_t activity_paused = 2;
inline constexpr char system_default_name[] = "System default";

extern std::mutex device_lifecycle_mutex;
extern std::mutex audio_mutex;
extern std::mutex audio_phase_mutex;
extern std::mutex devices_mutex;
extern std::mutex device_wake_mutex;
extern std::condition_variable_any device_wake;

// The ring (see output_queue.hpp); allocated once when the program starts.
extern OutputQueue audio_output;

extern OutputDevices devices;                  // guarded by devices_mutex
extern std::atomic<uint64_t> devices_revision; // bumped on every change of devices

extern PlaybackClock playback_clock;              // guarded by audio_mutex
extern SDL_AudioDeviceID audio_device;            // guarded by audio_mutex; 0 = silent clock
extern uint32_t audio_callback_frames;            // guarded by audio_mutex
extern bool audio_started;                        // guarded by audio_mutex
extern bool silent_playback_active;               // guarded by audio_mutex
extern uint32_t audio_playback_pauses;            // guarded by audio_mutex
extern bool audio_failed;                         // guarded by audio_mutex
extern std::unique_ptr<StateStream> audio_stream; // guarded by audio_mutex
extern uint32_t audio_input_frequency;            // guarded by audio_mutex
extern uint32_t audio_output_frequency;           // guarded by audio_mutex

extern uint64_t audio_activity;          // guarded by audio_phase_mutex
extern bool audio_transaction_paused;    // guarded by audio_phase_mutex
extern bool audio_profile_active;        // guarded by audio_phase_mutex
// Written under audio_phase_mutex; atomic because the device callback reads it without a lock.
extern std::atomic<uint64_t> audio_profile_stream;
extern std::atomic<uint64_t> audio_profile_callback; // the device callback's own count

extern std::jthread device_worker; // guarded by device_lifecycle_mutex
extern std::atomic<bool> reopen_device;
extern std::atomic<bool> test_pending;
extern std::atomic<int> test_volume;
// Frames of test tone still to play: stored under SDL's device lock, read by the callback (which SDL
// runs under that lock).
extern int test_frames;

// SDL's device callback: drains the queue without a lock, fills a short read with silence and mixes
// in the test tone.
void device_callback(void* userdata, Uint8* stream, int len);

// Enumerates the output devices and opens the preferred one, else the default; records the outcome
// in devices. Takes devices_mutex: never call it with that mutex held. Returns the device (0 for
// none) and the granted buffer size in frames.
std::pair<SDL_AudioDeviceID, uint32_t> open_output();

// The output worker and SDL's event watch that wakes it.
void output_worker(std::stop_token stop);
int watch_audio(void* userdata, SDL_Event* event);
void wake_worker();

// With audio_mutex held:
void start_audio_if_ready_locked();
void pause_playback_locked();
void resume_playback_locked();
void advance_silent_playback_locked(PlaybackClock::TimePoint now);
void finish_audio_profile_locked();
bool open_audio_locked(uint32_t input_rate);
// Reports a phase to the profiler while a stream is open; with audio_phase_mutex held.
void report_phase_locked(uint64_t phase);

} // namespace dwg::audio
