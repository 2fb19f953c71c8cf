#include "recomp/function_map.hpp"

#include <bit>
#include <utility>

namespace recomp {

void FunctionMap::insert_or_assign(int32_t vram, recomp_func_t* func) {
    if (func == nullptr) {
        erase(vram);
        return;
    }
    // Keep the table at most half full so that probe runs stay short.
    if ((count_ + 1) * 2 > slots_.size()) {
        grow();
    }
    for (std::size_t i = home(vram);; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.func == nullptr) {
            slot = {vram, func};
            ++count_;
            return;
        }
        if (slot.vram == vram) {
            slot.func = func;
            return;
        }
    }
}

bool FunctionMap::erase(int32_t vram) {
    if (count_ == 0) {
        return false;
    }
    std::size_t hole = home(vram);
    while (true) {
        if (slots_[hole].func == nullptr) {
            return false;
        }
        if (slots_[hole].vram == vram) {
            break;
        }
        hole = (hole + 1) & mask_;
    }
    // Shift later members of the probe run back into the hole, so that no tombstones are needed.
    for (std::size_t next = (hole + 1) & mask_; slots_[next].func != nullptr; next = (next + 1) & mask_) {
        std::size_t wanted = home(slots_[next].vram);
        bool stays = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (!stays) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = {0, nullptr};
    --count_;
    return true;
}

void FunctionMap::clear() {
    std::vector<Slot>().swap(slots_);
    mask_ = 0;
    shift_ = 64;
    count_ = 0;
}

void FunctionMap::swap(FunctionMap& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(count_, other.count_);
}

void FunctionMap::grow() {
    std::size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
    std::vector<Slot> old(capacity, Slot{0, nullptr});
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    count_ = 0;
    for (const Slot& slot : old) {
        if (slot.func != nullptr) {
            insert_or_assign(slot.vram, slot.func);
        }
    }
}

} // namespace recomp
