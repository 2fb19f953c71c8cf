#include "audio/state_stream.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <stdexcept>

namespace dwg::audio {

namespace {

constexpr uint32_t lowest_rate = 8000;
constexpr uint32_t highest_rate = 192000;
constexpr size_t largest_input = 0x3FFFFFFF;
// SDL2's default resampler looks this many frames to either side when it does not downsample.
constexpr uint64_t resampler_frames = 512;

} // namespace

uint64_t StateStream::padding_for(uint32_t input_rate, uint32_t output_rate) {
    if (input_rate == output_rate) {
        return 0;
    }
    if (output_rate < input_rate) {
        uint64_t frames = (uint64_t{input_rate} * resampler_frames + output_rate - 1) / output_rate;
        return 2 * frames;
    }
    return 2 * resampler_frames;
}

StateStream::StateStream(uint32_t input_rate, uint32_t output_rate)
    : input_rate_(input_rate), output_rate_(output_rate) {
    auto supported = [](uint32_t rate) { return rate >= lowest_rate && rate <= highest_rate; };
    if (!supported(input_rate) || !supported(output_rate)) {
        throw std::runtime_error("Unsupported save-state audio sample rate");
    }
    padding_ = padding_for(input_rate, output_rate);
    history_.reserve(2 * padding_);
    staging_.reserve(padding_);
    stream_ = SDL_NewAudioStream(AUDIO_S16LSB, 2, static_cast<int>(input_rate), AUDIO_S16LSB, 2,
                                 static_cast<int>(output_rate));
    if (stream_ == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
}

StateStream::~StateStream() {
    SDL_FreeAudioStream(stream_);
}

void StateStream::put_to_sdl(const int16_t* samples, size_t count) {
    if (SDL_AudioStreamPut(stream_, samples, static_cast<int>(count * sizeof(int16_t))) != 0) {
        throw std::runtime_error(SDL_GetError());
    }
}

void StateStream::put(std::span<const int16_t> samples) {
    if (samples.empty()) {
        return;
    }
    if (samples.size() > largest_input || samples.size() % 2 != 0) {
        throw std::runtime_error("Invalid stereo audio input extent");
    }
    put_to_sdl(samples.data(), samples.size());
    if (padding_ != 0) {
        record_input(samples);
    }
}

void StateStream::keep_history_tail(size_t count) {
    if (history_.size() > count) {
        history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(count));
    }
}

// SDL stages input until a whole block of `padding` samples is there (or takes a long enough input
// at once) and its resampler keeps the tail of what it processed; this follows the same steps.
void StateStream::record_input(std::span<const int16_t> samples) {
    size_t at = 0;
    size_t remaining = samples.size();
    while (!staging_.empty() || remaining < padding_) {
        size_t moved = std::min<size_t>(remaining, padding_ - staging_.size());
        staging_.insert(staging_.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                        samples.begin() + static_cast<std::ptrdiff_t>(at + moved));
        at += moved;
        remaining -= moved;
        if (staging_.size() == padding_) {
            keep_history_tail(padding_);
            history_.insert(history_.end(), staging_.begin(), staging_.end());
            staging_.clear();
        }
        if (remaining == 0) {
            return;
        }
    }
    size_t kept = std::min<size_t>(remaining, 2 * padding_);
    keep_history_tail(2 * padding_ - kept);
    history_.insert(history_.end(), samples.end() - static_cast<std::ptrdiff_t>(kept), samples.end());
}

void StateStream::take_available(std::vector<int16_t>& out) {
    int available = SDL_AudioStreamAvailable(stream_);
    if (available < 0 || available % 4 != 0) {
        throw std::runtime_error("Invalid converted audio extent");
    }
    out.resize(static_cast<size_t>(available) / sizeof(int16_t));
    if (available > 0 && SDL_AudioStreamGet(stream_, out.data(), available) != available) {
        throw std::runtime_error(SDL_GetError());
    }
}

uint64_t StateStream::pending_samples() const {
    return staging_.size() + (history_.empty() ? 0 : padding_);
}

void StateStream::finish(std::vector<int16_t>& out) {
    take_available(out);
    uint64_t pending = pending_samples();
    if (pending > 1) {
        uint64_t wanted = ((pending / 2) * output_rate_ + input_rate_ - 1) / input_rate_;
        // Silence pushes the held-back input through the resampler; the output made from the
        // silence itself is cut off below.
        std::vector<int16_t> silence(2 * padding_, 0);
        put_to_sdl(silence.data(), silence.size());
        std::vector<int16_t> tail;
        take_available(tail);
        if (tail.size() < 2 * wanted) {
            throw std::runtime_error("SDL resampler failed to drain pending input");
        }
        out.insert(out.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(2 * wanted));
    }
    SDL_AudioStreamClear(stream_);
    history_.clear();
    staging_.clear();
}

} // namespace dwg::audio
