#pragma once

// SDL's audio stream from the guest rate to the output rate (signed 16-bit stereo on both sides),
// together with a copy of the input that SDL's resampler holds back. The copy reports the pending
// input, lets a save state rebuild the stream, and lets a rate change flush every input sample.
//
// It mirrors SDL2's default resampler: input is staged in blocks of `padding` samples, and the
// resampler keeps the last one or two blocks it processed. Another resampler needs another rule.

#include <cstdint>
#include <span>
#include <vector>

struct _SDL_AudioStream;

namespace dwg::audio {

class StateStream {
public:
    // Throws std::runtime_error "Unsupported save-state audio sample rate" for a rate outside
    // 8,000..192,000 Hz, or SDL's error text when the stream cannot be made.
    StateStream(uint32_t input_rate, uint32_t output_rate);
    ~StateStream();
    StateStream(const StateStream&) = delete;
    StateStream& operator=(const StateStream&) = delete;

    // Feeds stereo input. Throws std::runtime_error "Invalid stereo audio input extent" for an odd
    // or oversized span, or SDL's error text.
    void put(std::span<const int16_t> samples);
    // Replaces out with everything SDL has converted so far (no flush).
    void take_available(std::vector<int16_t>& out);
    // Replaces out with all remaining output, the held-back input included, and resets the stream.
    void finish(std::vector<int16_t>& out);

    // Input samples SDL still holds back.
    uint64_t pending_samples() const;

    uint32_t input_rate() const { return input_rate_; }
    uint32_t output_rate() const { return output_rate_; }
    uint64_t padding() const { return padding_; }
    const std::vector<int16_t>& history() const { return history_; }
    const std::vector<int16_t>& staging() const { return staging_; }

    // The padding in samples for a pair of rates.
    static uint64_t padding_for(uint32_t input_rate, uint32_t output_rate);

private:
    void put_to_sdl(const int16_t* samples, size_t count);
    void record_input(std::span<const int16_t> samples);
    void keep_history_tail(size_t count);

    _SDL_AudioStream* stream_ = nullptr;
    uint32_t input_rate_;
    uint32_t output_rate_;
    uint64_t padding_;
    std::vector<int16_t> history_;
    std::vector<int16_t> staging_;
};

} // namespace dwg::audio
