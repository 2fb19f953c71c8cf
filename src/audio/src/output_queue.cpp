#include "output_queue.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dwg::audio {

OutputQueue::OutputQueue()
    // Left uninitialised: pages are only touched as the ring first fills.
    : samples_(new int16_t[capacity]) {}

uint64_t OutputQueue::queued() const {
    uint64_t read = read_.load(std::memory_order_acquire);
    return write_.load(std::memory_order_acquire) - read;
}

void OutputQueue::append(const int16_t* samples, size_t count) {
    uint64_t write = write_.load(std::memory_order_relaxed);
    uint64_t used = write - read_.load(std::memory_order_acquire);
    if (count % 2 != 0 || count > capacity - used) {
        throw std::runtime_error("Audio backlog exceeds the output queue capacity");
    }
    if (count == 0) {
        return;
    }
    size_t at = static_cast<size_t>(write % capacity);
    size_t first = std::min<size_t>(count, capacity - at);
    std::memcpy(samples_.get() + at, samples, first * sizeof(int16_t));
    std::memcpy(samples_.get(), samples + first, (count - first) * sizeof(int16_t));
    write_.store(write + count, std::memory_order_release);
}

size_t OutputQueue::take(int16_t* out, size_t count) {
    uint64_t read = read_.load(std::memory_order_relaxed);
    uint64_t available = write_.load(std::memory_order_acquire) - read;
    size_t taken = static_cast<size_t>(std::min<uint64_t>(count, available)) & ~size_t{1};
    if (taken == 0) {
        return 0;
    }
    size_t at = static_cast<size_t>(read % capacity);
    size_t first = std::min<size_t>(taken, capacity - at);
    std::memcpy(out, samples_.get() + at, first * sizeof(int16_t));
    std::memcpy(out + first, samples_.get(), (taken - first) * sizeof(int16_t));
    read_.store(read + taken, std::memory_order_release);
    return taken;
}

void OutputQueue::discard_frames(uint64_t frames) {
    uint64_t read = read_.load(std::memory_order_relaxed);
    uint64_t queued_frames = (write_.load(std::memory_order_acquire) - read) / 2;
    read_.store(read + 2 * std::min(frames, queued_frames), std::memory_order_release);
}

void OutputQueue::clear() {
    set_positions(0, 0);
}

std::pair<std::span<const int16_t>, std::span<const int16_t>> OutputQueue::queued_parts() const {
    uint64_t read = read_.load(std::memory_order_acquire);
    uint64_t count = write_.load(std::memory_order_acquire) - read;
    size_t at = static_cast<size_t>(read % capacity);
    size_t first = static_cast<size_t>(std::min<uint64_t>(count, capacity - at));
    return {{samples_.get() + at, first}, {samples_.get(), static_cast<size_t>(count) - first}};
}

void OutputQueue::replace(std::span<const int16_t> samples) {
    if (!samples.empty()) {
        std::memcpy(samples_.get(), samples.data(), samples.size() * sizeof(int16_t));
    }
    set_positions(0, samples.size());
}

void OutputQueue::set_positions(uint64_t read, uint64_t write) {
    read_.store(read, std::memory_order_release);
    write_.store(write, std::memory_order_release);
}

} // namespace dwg::audio
