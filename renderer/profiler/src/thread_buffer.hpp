#pragma once

// One producer slot of detailed mode: created at start-up, never freed, owned by one thread at a
// time. Its owner appends to blocks of the shared retained arena and, once the arena or its block
// table is used up, to its own stream ring, which the journal drains.

#include "event.hpp"
#include "event_memory.hpp"
#include "profiler_settings.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace RE64 {

// One (name, category) stratum of the per-thread duration sampler.
struct SamplerEntry {
    char name[kEventNameBytes]; // empty: free
    uint64_t count;             // eligible events of the current stratum so far
    uint64_t chosen;            // the position of the stratum that is kept
    uint64_t random;            // xorshift64* state
    uint8_t category;
};
inline constexpr size_t kSamplerEntries = 128;
static_assert(sizeof(SamplerEntry) * kSamplerEntries == kDurationSamplerBytes);

struct ThreadBuffer {
    uint32_t number = 0; // from 1, in creation order
    // Touched only by the owning thread; cleared whenever a thread claims the slot.
    std::array<SamplerEntry, kSamplerEntries> durationSampler{};
    // 1 while no thread owns the slot; ownership passes by compare-exchange (acquire) and release.
    std::atomic<uint8_t> available{1};
    std::mutex nameMutex;
    std::string displayName = "Thread"; // guarded by nameMutex
    // Arena blocks of this slot: entry k is set by the owner before retainedCount passes k * 1024.
    std::vector<Event*> blocks;
    std::vector<Event*> ownedBlocks; // blocks the slot allocated itself; reserved to blocks' length
    uint64_t blockCount = 0;
    std::atomic<uint64_t> retainedCount{0}; // written by the owner (release), read by the reports (acquire)
    uint64_t blockRemaining = 0;            // owner only
    uint8_t streaming = 0;                  // owner only; once set, final
    EventMemory stream;                     // single producer (the owner), drained by the journal
    uint64_t streamCapacity = 0;
    std::atomic<uint64_t> streamRead{0};  // written by the journal (release), read by the owner (acquire)
    std::atomic<uint64_t> streamWrite{0}; // written by the owner (release), read by the journal (acquire)
    std::atomic<uint64_t> streamedCount{0};
    std::atomic<uint64_t> lastTimestampNs{0};
    std::atomic<uint64_t> droppedCount{0};
};

} // namespace RE64
