#pragma once

// The output queue: a ring of 46,080,000 samples (480 s of 48 kHz stereo) with one producer (the
// guest intake, always under audio_mutex) and one consumer (the device callback while a device is
// open, else the silent clock or a state restore). Positions are monotonic sample counts; the sample
// of position p lives at p mod capacity. Each side publishes its position (release) after copying
// and reads the other's with acquire, so neither sees samples that are not there yet or overwrites
// samples still being read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace dwg::audio {

class OutputQueue {
public:
    static constexpr uint64_t capacity = 46'080'000;

    OutputQueue();

    // Samples appended and not yet consumed.
    uint64_t queued() const;
    // Producer: appends count samples. Throws std::runtime_error "Audio backlog exceeds the output
    // queue capacity" for an odd count or one beyond the free space; nothing is written then.
    void append(const int16_t* samples, size_t count);
    // Consumer: copies up to count samples (whole frames) and returns how many it copied.
    size_t take(int16_t* out, size_t count);
    // Consumer: drops up to `frames` frames of queued output.
    void discard_frames(uint64_t frames);
    // Both positions to 0; only while neither side runs.
    void clear();

    uint64_t read_position() const { return read_.load(std::memory_order_acquire); }
    uint64_t write_position() const { return write_.load(std::memory_order_acquire); }
    // Places both positions (a backlog without writing it); only while neither side runs.
    void set_positions(uint64_t read, uint64_t write);

    // The queued samples in playing order, as the storage holds them (two parts when they wrap);
    // only while nothing consumes.
    std::pair<std::span<const int16_t>, std::span<const int16_t>> queued_parts() const;
    // Replaces the contents with these samples (an even count within the capacity) at the start of
    // the storage; only while neither side runs.
    void replace(std::span<const int16_t> samples);

    // Total silence samples the device callback inserted.
    std::atomic<uint64_t> underrun_samples{0};

private:
    std::unique_ptr<int16_t[]> samples_;
    alignas(64) std::atomic<uint64_t> read_{0};
    alignas(64) std::atomic<uint64_t> write_{0};
    // Whatever follows the queue starts on the next cache line.
    alignas(64) char end_[1] = {};
};

} // namespace dwg::audio
