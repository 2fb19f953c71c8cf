#pragma once

// The guest side of audio output: the game's buffers, its sample rate and its audio phase. These
// are the host hooks of the console OS layer's audio table; the application adapts their signatures.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dazaredovir/audio.hpp"

namespace dwg::audio {

// One guest buffer of count 16-bit samples (count / 2 stereo frames), in guest memory's word-swapped
// layout (each 32-bit word one frame, its halves exchanged), at a volume in percent. Converted,
// resampled to 48 kHz and appended to the output queue. Throws std::runtime_error for a null, odd
// or oversized buffer ("Invalid host stereo audio input extent") or a non-finite volume ("Invalid
// host audio volume"); a resampler or queue failure ends output for the run instead. Dropped while
// output is not initialised.
void queue_audio_samples(int16_t* samples, size_t count, double volume);
// The game's new sample rate; flushes the old rate's held-back input into the queue first.
void set_frequency(uint32_t hertz);
// (frames still queued counted at the guest rate, input frames the resampler holds back); (0, 0)
// while output is not initialised.
std::pair<uint64_t, uint64_t> audio_queue_state();
// Records the game's audio phase (0..6; 3, stopped, is final until the next initialisation).
// Throws std::runtime_error "Invalid native audio activity" above 6.
void set_audio_activity(dazaredovir::AudioActivity activity);

} // namespace dwg::audio
