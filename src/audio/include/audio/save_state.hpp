#pragma once

// The audio side of a save or restore, and the counted playback pause the parked game threads hold.
//
// An AudioPause locks the audio state and pauses playback from construction to destruction (both on
// one thread). In between, capture() writes the audio section, or prepare() checks a saved one and
// builds everything a restore needs without touching live state, and commit() installs it. These
// three take no lock and may run on another thread while the constructing thread waits.
//
// The section, little-endian: u32 schema (1), u32 runtime sample rate, f32 bits of the runtime's
// buffered-offset frames, u32 resampler input rate, u32 resampler output rate; three blocks of a u32
// sample count and that many int16 samples: the resampler's history (at most 49,152), its staging
// (at most 24,576) and the queued output in playing order (at most 46,080,000); then the 4,096
// bytes of RSP data memory. 4,128 + 2(h + s + q) bytes in all.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dwg::state {

class AudioPause {
public:
    // Throws std::runtime_error "Audio save-state transaction already active" while another pause
    // exists, "Audio output is unavailable for saving state" when output is not initialised.
    AudioPause();
    ~AudioPause();
    AudioPause(const AudioPause&) = delete;
    AudioPause& operator=(const AudioPause&) = delete;

    // Throws std::runtime_error when SDL's resampler is not the default one or the runtime and the
    // resampler disagree on the guest rate.
    std::vector<uint8_t> capture() const;
    // Throws std::runtime_error naming the section's defect; live state is untouched either way. A
    // later prepare replaces an earlier one.
    void prepare(std::span<const uint8_t> section);
    // Installs what prepare built: resampler, guest rate, queued output, RSP data memory and the
    // runtime's audio timing. Cannot fail after a successful prepare; std::logic_error without one
    // or when called twice.
    void commit();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// One counted playback pause; nests with AudioPause. The constructor throws as AudioPause's does
// when output is not initialised.
class AudioPlaybackPause {
public:
    AudioPlaybackPause();
    ~AudioPlaybackPause();
    AudioPlaybackPause(const AudioPlaybackPause&) = delete;
    AudioPlaybackPause& operator=(const AudioPlaybackPause&) = delete;
};

} // namespace dwg::state
