#pragma once

// One entry of the audio stream table: an output stream by the caller's id, its packed state, and
// in detailed mode the producer slot its device callbacks write into.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace RE64 {

struct ThreadBuffer;

inline constexpr size_t kAudioStreamSlots = 64;

struct AudioStreamSlot {
    std::atomic<uint64_t> streamId{0};    // 0: free
    std::atomic<uint64_t> streamState{0}; // bits 0-31 rate, 32-39 channels, 40-47 phase, 63 active
    ThreadBuffer* callbackBuffer = nullptr; // written by start before the stream turns active
    std::atomic<uint8_t> callbackBusy{0};   // 1 while a callback operation writes for the stream
};

} // namespace RE64
