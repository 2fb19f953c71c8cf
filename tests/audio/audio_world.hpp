#pragma once

// What the audio tests share: SDL brought up with a chosen audio driver, the application's adapter
// between the console OS layer's audio table and the audio output, and readers of the output queue
// and of the disk driver's file.

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace audio_world {

// SDL's events, plus an audio driver when one is named ("dummy", "disk"); nullptr leaves SDL audio
// down, so no device can open. Shuts the audio output down at the end.
class SdlAudio {
public:
    explicit SdlAudio(const char* driver);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
};

// The disk driver writes to this file, with no delay between buffers.
void write_disk_audio_to(const std::filesystem::path& file);
std::vector<int16_t> read_samples(const std::filesystem::path& file);
// Standard error without the disk driver's two announcement lines.
std::string without_disk_driver_notes(const std::string& text);

// The application's adapter: queue_samples passes `volume` (the main volume), queued_frames the
// first value of the queue state. Counts the stopped reports that reach the output.
void install_adapter(double volume);
int stopped_reports();

// Playback pauses as a save state takes them.
void pause_playback();
void resume_playback();
// Everything in the output queue, consumed (only while nothing else consumes: paused or no device).
std::vector<int16_t> take_queue();
uint64_t queued_samples();

// The text of the exception the body throws, or "no error".
std::string error_of(const std::function<void()>& body);

// Polls until the condition holds; false after the limit (a hang guard, not a timing check).
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20));

// The test tone as the output defines it: 28,800 frames, both channels equal, at a volume 0..100.
std::vector<int16_t> expected_tone(int volume);

// Guest stereo frames as guest memory holds them: each word one frame, its halves exchanged.
std::vector<int16_t> guest_layout(const std::vector<int16_t>& left_right);

} // namespace audio_world
