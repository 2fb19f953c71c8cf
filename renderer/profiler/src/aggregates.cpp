#include "aggregates.hpp"

#include <bit>
#include <cstring>
#include <limits>

namespace RE64::RecorderStorage {

namespace {

std::atomic<uint32_t> nextShard{0};

// The thread's shard, taken on its first observation.
uint32_t threadShard() {
    thread_local const uint32_t shard = nextShard.fetch_add(1, std::memory_order_relaxed) & (Aggregates::kShards - 1);
    return shard;
}

bool sameName(const char* stored, std::string_view name) {
    return std::memcmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

} // namespace

uint64_t Aggregates::stageKey(std::string_view name, uint8_t category) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    hash ^= category;
    return hash != 0 ? hash : 1;
}

void Aggregates::observe(std::string_view name, uint8_t category, uint64_t value) {
    const uint32_t shardIndex = threadShard();
    if (name.empty() || name.size() >= kNameBytes) {
        rejectedUpdates_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint64_t key = stageKey(name, category);
    for (uint32_t probe = 0; probe < kProbes; probe++) {
        Entry& candidate = entries_[(key + probe) & (kStages - 1)];
        KeyHeader& header = candidate.header;
        uint64_t expected = 0;
        if (header.key.load(std::memory_order_acquire) == 0 &&
            header.key.compare_exchange_strong(expected, key, std::memory_order_acq_rel)) {
            std::memcpy(header.name, name.data(), name.size());
            header.name[name.size()] = '\0';
            header.category = category;
            header.published.store(1, std::memory_order_release);
        }
        if (header.key.load(std::memory_order_acquire) != key || header.published.load(std::memory_order_acquire) == 0 ||
            header.category != category || !sameName(header.name, name)) {
            continue;
        }
        Shard& shard = candidate.shards[shardIndex];
        uint64_t sum = shard.sum.load(std::memory_order_relaxed);
        do {
            if (value > std::numeric_limits<uint64_t>::max() - sum) {
                rejectedUpdates_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        } while (!shard.sum.compare_exchange_weak(sum, sum + value, std::memory_order_relaxed));
        shard.count.fetch_add(1, std::memory_order_relaxed);
        uint64_t low = shard.min.load(std::memory_order_relaxed);
        while (value < low && !shard.min.compare_exchange_weak(low, value, std::memory_order_relaxed)) {
        }
        uint64_t high = shard.max.load(std::memory_order_relaxed);
        while (value > high && !shard.max.compare_exchange_weak(high, value, std::memory_order_relaxed)) {
        }
        const uint32_t bucket = value <= 1 ? 0 : uint32_t(std::bit_width(value) - 1);
        shard.histogram[bucket].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    rejectedUpdates_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace RE64::RecorderStorage
