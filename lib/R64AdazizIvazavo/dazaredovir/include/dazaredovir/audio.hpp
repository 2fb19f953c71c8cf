#pragma once

#include <cstddef>
#include <cstdint>

namespace dazaredovir {

// The host audio phase, passed through to the audio output unchanged.
enum class AudioActivity : uint32_t {
    Stopped = 3, // audio has stopped for good (the program is quitting)
};

// The host's audio services; every slot may be null.
struct audio_callbacks_t {
    // Stereo 16-bit frames as host-order words, left sample in the upper half. Must consume or
    // copy the samples before returning.
    void (*queue_samples)(int16_t* samples, size_t count);
    size_t (*queued_frames)();
    void (*set_frequency)(uint32_t hertz);
    void (*set_audio_activity)(AudioActivity activity);
    void (*shutdown_audio)();
};

void set_audio_callbacks(const audio_callbacks_t& callbacks);
void init_audio();
void set_audio_frequency(uint32_t hertz);
// Checks a guest stereo buffer and hands it, in place, to queue_samples. Throws
// std::runtime_error for a buffer outside the console's 8 MiB.
void queue_audio_buffer(uint8_t* rdram, int32_t guest_address, uint32_t byte_count);
uint32_t get_remaining_audio_bytes();
void set_audio_activity(AudioActivity activity);
void stop_audio();

namespace state {

struct AudioState {
    uint32_t sample_rate;
    float buffer_offset_frames;
};

AudioState capture_audio();
// Throws std::runtime_error when the state cannot be restored.
void validate_audio(const AudioState& state);
void restore_audio(const AudioState& state);

} // namespace state

} // namespace dazaredovir
