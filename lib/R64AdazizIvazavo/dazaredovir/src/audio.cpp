#include "dazaredovir/audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace dazaredovir {

namespace {

constexpr uint32_t rdram_size = 0x800000;
constexpr uint32_t start_sample_rate = 48000;

// The table is read by guest threads and by quit on any thread while the host may replace it: each
// call copies it under the mutex and calls the slot after releasing it.
std::mutex callbacks_mutex;
audio_callbacks_t installed{}; // guarded by callbacks_mutex

// Guest audio calls come from one guest thread at a time; save-state capture and restore run while
// every guest thread is parked, so these need no lock.
uint32_t sample_rate = start_sample_rate;
float buffer_offset_frames = 0.5f;

bool is_rdram_buffer(uint32_t address, uint32_t byte_count) {
    bool in_direct_window = (address >> 30) == 0b10;
    bool aligned_below_8mib = (address & 0x1F800003u) == 0;
    uint32_t offset = address & 0x1FFFFFFFu;
    return in_direct_window && aligned_below_8mib && byte_count % 4 == 0 && rdram_size - offset >= byte_count;
}

audio_callbacks_t callbacks() {
    std::lock_guard lock(callbacks_mutex);
    return installed;
}

} // namespace

void set_audio_callbacks(const audio_callbacks_t& new_callbacks) {
    std::lock_guard lock(callbacks_mutex);
    installed = new_callbacks;
}

void init_audio() {
    set_audio_frequency(start_sample_rate);
}

void set_audio_frequency(uint32_t hertz) {
    if (auto* set_frequency = callbacks().set_frequency) {
        set_frequency(hertz);
    }
    sample_rate = hertz;
}

void queue_audio_buffer(uint8_t* rdram, int32_t guest_address, uint32_t byte_count) {
    if (byte_count == 0) {
        return;
    }
    uint32_t address = static_cast<uint32_t>(guest_address);
    if (rdram == nullptr || !is_rdram_buffer(address, byte_count)) {
        char message[160];
        std::snprintf(message, sizeof(message), "Invalid AI stereo DMA: address=0x%08X bytes=%u (8 MiB RDRAM)", address,
                      byte_count);
        throw std::runtime_error(message);
    }
    if (auto* queue_samples = callbacks().queue_samples) {
        auto* samples = reinterpret_cast<int16_t*>(rdram + (address & 0x1FFFFFFFu));
        queue_samples(samples, byte_count / 2);
    }
}

uint32_t get_remaining_audio_bytes() {
    // The latency offset: the bytes that buffer_offset_frames video frames at 60 Hz take.
    uint64_t offset = static_cast<uint64_t>(static_cast<double>(sample_rate) * buffer_offset_frames * 4.0 / 60.0);
    auto* queued_frames = callbacks().queued_frames;
    if (queued_frames == nullptr) {
        return offset < 100 ? static_cast<uint32_t>(100 - offset) : 0;
    }
    uint64_t frames = queued_frames();
    uint64_t queued = std::min<uint64_t>(frames, (offset + 0xFFFFFFFFull) / 4 + 1) * 4;
    if (queued <= offset) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(queued - offset, 0xFFFFFFFFull));
}

void set_audio_activity(AudioActivity activity) {
    if (auto* set_activity = callbacks().set_audio_activity) {
        set_activity(activity);
    }
}

void stop_audio() {
    if (auto* shutdown_audio = callbacks().shutdown_audio) {
        shutdown_audio();
    }
}

namespace state {

AudioState capture_audio() {
    return {sample_rate, buffer_offset_frames};
}

void validate_audio(const AudioState& state) {
    bool rate_ok = state.sample_rate >= 8000 && state.sample_rate <= 192000;
    bool offset_ok = std::isfinite(state.buffer_offset_frames) && state.buffer_offset_frames >= 0.0f &&
                     state.buffer_offset_frames <= 8.0f;
    if (!rate_ok || !offset_ok) {
        throw std::runtime_error("Invalid save-state audio timing");
    }
}

void restore_audio(const AudioState& state) {
    sample_rate = state.sample_rate;
    buffer_offset_frames = state.buffer_offset_frames;
}

} // namespace state

} // namespace dazaredovir
