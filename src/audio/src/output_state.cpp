#include "output_state.hpp"

namespace dwg::audio {

std::mutex device_lifecycle_mutex;
std::mutex audio_mutex;
std::mutex audio_phase_mutex;
std::mutex devices_mutex;
std::mutex device_wake_mutex;
std::condition_variable_any device_wake;

OutputQueue audio_output;

OutputDevices devices;
std::atomic<uint64_t> devices_revision{1};

PlaybackClock playback_clock{std::chrono::steady_clock::now()};
SDL_AudioDeviceID audio_device = 0;
uint32_t audio_callback_frames = 0;
bool audio_started = false;
bool silent_playback_active = false;
uint32_t audio_playback_pauses = 0;
bool audio_failed = false;
std::unique_ptr<StateStream> audio_stream;
uint32_t audio_input_frequency = 32000;
uint32_t audio_output_frequency = 0;

uint64_t audio_activity = 0;
bool audio_transaction_paused = false;
bool audio_profile_active = false;
std::atomic<uint64_t> audio_profile_stream{0};
std::atomic<uint64_t> audio_profile_callback{0};

std::jthread device_worker;
std::atomic<bool> reopen_device{false};
std::atomic<bool> test_pending{false};
std::atomic<int> test_volume{100};
int test_frames = 0;

} // namespace dwg::audio
