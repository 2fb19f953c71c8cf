#pragma once

// A lock-free rolling ring of the most recent records. Writers never wait: each takes a ticket from
// one counter, and a writer that finds its slot busy (another writer or a snapshot inside it) or
// already holding a newer record loses its record and counts it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace RE64::RecorderStorage {

template <typename T>
class Ring {
public:
    // Throws std::bad_alloc when the slots cannot be allocated.
    explicit Ring(uint64_t capacity) : slots_(new Slot[capacity]()), capacity_(capacity) {}

    uint64_t capacity() const { return capacity_; }
    uint64_t written() const { return head_.load(std::memory_order_relaxed); }
    uint64_t lostWrites() const { return lostWrites_.load(std::memory_order_relaxed); }

    void write(const T& item) {
        const uint64_t ticket = head_.fetch_add(1, std::memory_order_relaxed);
        Slot& slot = slots_[ticket % capacity_];
        if (slot.busy.exchange(1, std::memory_order_acquire) != 0) {
            lostWrites_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (slot.sequence < ticket + 1) {
            slot.item = item;
            slot.sequence = ticket + 1;
        } else {
            lostWrites_.fetch_add(1, std::memory_order_relaxed);
        }
        slot.busy.store(0, std::memory_order_release);
    }

    // The ring's records, oldest first; slots busy at the moment are skipped and counted in `busy`.
    std::vector<T> snapshot(uint64_t& busy) const {
        const uint64_t head = head_.load(std::memory_order_acquire);
        const uint64_t oldest = head > capacity_ ? head - capacity_ : 0;
        std::vector<std::pair<uint64_t, T>> kept;
        for (uint64_t i = 0; i < capacity_; i++) {
            Slot& slot = slots_[i];
            if (slot.busy.exchange(1, std::memory_order_acquire) != 0) {
                busy++;
                continue;
            }
            if (head >= slot.sequence && slot.sequence > oldest) {
                kept.emplace_back(slot.sequence, slot.item);
            }
            slot.busy.store(0, std::memory_order_release);
        }
        std::sort(kept.begin(), kept.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        std::vector<T> items;
        items.reserve(kept.size());
        for (auto& entry : kept) {
            items.push_back(entry.second);
        }
        return items;
    }

    // Holds a slot as a writer or a snapshot does while inside it (for tests: what a write meets then).
    bool holdSlot(uint64_t index) { return slots_[index].busy.exchange(1, std::memory_order_acquire) == 0; }
    void releaseSlot(uint64_t index) { slots_[index].busy.store(0, std::memory_order_release); }

private:
    struct Slot {
        std::atomic<uint8_t> busy{0};
        uint64_t sequence = 0; // the ticket that filled the slot plus one; 0: never written. Guarded by busy.
        T item{};              // guarded by busy
    };

    std::unique_ptr<Slot[]> slots_;
    uint64_t capacity_;
    std::atomic<uint64_t> head_{0};       // tickets handed out
    std::atomic<uint64_t> lostWrites_{0}; // writes that found their slot busy or newer
};

} // namespace RE64::RecorderStorage
