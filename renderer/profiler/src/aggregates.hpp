#pragma once

// The whole-run statistics per stage (name and category): count, sum, minimum, maximum and a log2
// histogram of every valid duration, before any filtering. Each thread updates one of eight shards
// of an entry, so threads rarely share a cache line.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace RE64::RecorderStorage {

class Aggregates {
public:
    static constexpr uint32_t kStages = 1024;
    static constexpr uint32_t kShards = 8;
    static constexpr uint32_t kBuckets = 64;
    static constexpr uint32_t kProbes = 32;
    static constexpr uint32_t kNameBytes = 80;

    struct alignas(64) Shard {
        std::atomic<uint64_t> count{0};
        std::atomic<uint64_t> sum{0};
        std::atomic<uint64_t> max{0};
        std::atomic<uint64_t> min{~uint64_t(0)};
        std::atomic<uint64_t> histogram[kBuckets]{}; // bucket floor(log2(value)); 0 and 1 in bucket 0
    };

    struct alignas(64) KeyHeader {
        std::atomic<uint64_t> key{0};      // 0: empty; set once by compare-exchange
        std::atomic<uint8_t> published{0}; // name and category are written (release)
        char name[kNameBytes]{};           // written by the thread that set key, before published
        uint8_t category = 0;
    };

    struct Entry {
        KeyHeader header;
        Shard shards[kShards];
    };

    // Adds one value to the stage's statistics; a name that is empty or 80 bytes or longer, a full
    // probe run or a sum that would overflow is counted in rejectedUpdates instead.
    void observe(std::string_view name, uint8_t category, uint64_t value);

    uint64_t rejectedUpdates() const { return rejectedUpdates_.load(std::memory_order_relaxed); }
    const Entry& entry(uint32_t index) const { return entries_[index]; }
    // For tools and tests that fill slots by hand.
    Entry& entry(uint32_t index) { return entries_[index]; }

    // The key of a stage: FNV-1a of the name, XOR the category; never 0.
    static uint64_t stageKey(std::string_view name, uint8_t category);

private:
    Entry entries_[kStages];
    alignas(64) std::atomic<uint64_t> rejectedUpdates_{0};
};

// The summary prints this figure as the table's storage.
static_assert(sizeof(Aggregates) == 4'849'728);
static_assert(sizeof(Aggregates::Shard) == 576);

} // namespace RE64::RecorderStorage
