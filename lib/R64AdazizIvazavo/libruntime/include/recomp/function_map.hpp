#pragma once

// The map from guest address to host function behind every indirect guest call. Open addressing
// with linear probing over a power-of-two table kept at most half full: a hit is one multiply, one
// shift and a short run of neighbouring slots, all in one or two cache lines.

#include "recomp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recomp {

class FunctionMap {
public:
    // Null when the address has no function.
    recomp_func_t* find(int32_t vram) const {
        if (count_ == 0) {
            return nullptr;
        }
        for (std::size_t i = home(vram);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.func == nullptr) {
                return nullptr;
            }
            if (slot.vram == vram) {
                return slot.func;
            }
        }
    }

    // Inserts or replaces; a null function removes the address instead, so a hit is never null.
    void insert_or_assign(int32_t vram, recomp_func_t* func);
    bool erase(int32_t vram);
    void clear();
    void swap(FunctionMap& other) noexcept;
    std::size_t size() const { return count_; }

    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (const Slot& slot : slots_) {
            if (slot.func != nullptr) {
                visit(slot.vram, slot.func);
            }
        }
    }

private:
    struct Slot {
        int32_t vram;
        recomp_func_t* func; // null marks an empty slot
    };

    std::size_t home(int32_t vram) const {
        // Guest code addresses are word-aligned, so the low two bits carry nothing.
        uint64_t key = static_cast<uint32_t>(vram) >> 2;
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void grow();

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t count_ = 0;
};

} // namespace recomp
