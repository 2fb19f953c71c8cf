#pragma once

// A map that owns its items and names each by a generational key (key.hpp).
//
// - A key resolves only while its item lives: erasing moves the slot's generation on, so every copy
//   of the key stops resolving at once. The key's tag bits take no part in a lookup.
// - Items live in blocks of 4,096 that never move: a pointer to an item stays valid until the item is
//   erased, however much the map grows. At most 256 blocks (1,048,576 items).
// - Freed slots wait first in, first out. An insert reuses the oldest only while more than
//   `reuse_after_waiting` wait, otherwise it takes a never-used slot, so a key of an erased item does
//   not soon name a new one. Once every slot has been used, an insert reuses the oldest freed slot.
// - Items are visited in slot order, skipping free slots.
//
// No locks: the owner guards the map. An item's constructor must not change the map it is being
// placed in; its destructor may erase other items of the map (its own key no longer resolves then).

#include "slotmap/key.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace slotmap {

inline constexpr std::size_t reuse_after_waiting = 64;

template <class T>
class SlotMap {
public:
    SlotMap() = default;
    // Destroys the remaining items in slot order.
    ~SlotMap() {
        for (std::uint32_t index = 0; index < handed_out_; ++index) {
            if (is_live(index)) {
                retire(index);
            }
        }
    }
    // Items are promised a fixed address and keys are bound to this map: it is neither copied nor moved.
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;

    // Constructs an item in a free slot and returns its untagged key. A full map throws
    // std::length_error; a throwing constructor propagates. Either way the map is unchanged.
    template <class... Args>
    Key emplace(Args&&... args) {
        const bool reuse = free_.size() > reuse_after_waiting || (handed_out_ == capacity && !free_.empty());
        if (!reuse && handed_out_ == capacity) {
            throw std::length_error("slot map is full: " + std::to_string(capacity) + " items");
        }
        const std::uint32_t index = reuse ? free_.front() : handed_out_;
        if (index >> slot_bits == blocks_.size()) {
            open_block();
        }
        Block& block = block_of(index);
        const std::uint32_t slot = index & slot_in_block;
        ::new (static_cast<void*>(block.items[slot].bytes)) T(std::forward<Args>(args)...);
        // Nothing below throws: the slot is committed only once its item exists.
        if (reuse) {
            free_.pop_front();
        } else {
            ++handed_out_;
        }
        block.live[slot] = true;
        ++size_;
        return make_key(index, block.generation[slot]);
    }
    Key insert(const T& item) { return emplace(item); }
    Key insert(T&& item) { return emplace(std::move(item)); }

    // The item the key names, or null: for no_key, a generation that is not the slot's (0 never is),
    // a free slot, a slot never handed out or a block that does not exist.
    T* find(Key key) noexcept {
        const std::uint32_t index = resolve(key);
        return index == capacity ? nullptr : item_at(index);
    }
    const T* find(Key key) const noexcept { return const_cast<SlotMap*>(this)->find(key); }
    bool contains(Key key) const noexcept { return resolve(key) != capacity; }

    // Destroys the item the key names and frees its slot; false when the key names nothing.
    bool erase(Key key) {
        const std::uint32_t index = resolve(key);
        if (index == capacity) {
            return false;
        }
        retire(index);
        free_.push_back(index);
        return true;
    }

    // Erases every item in slot order. Blocks and generations stay, so no key of an erased item
    // resolves afterwards.
    void clear() {
        for (std::uint32_t index = 0; index < handed_out_; ++index) {
            if (is_live(index)) {
                retire(index);
                free_.push_back(index);
            }
        }
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t block_count() const noexcept { return blocks_.size(); }

    // Calls visit(key, item) for each live item in slot order. The visitor may erase items; an item
    // it inserts is visited when its slot comes after the current one.
    template <class Visit>
    void for_each(Visit&& visit) {
        for (std::uint32_t index = 0; index < handed_out_; ++index) {
            const Block& block = block_of(index);
            const std::uint32_t slot = index & slot_in_block;
            if (block.live[slot]) {
                visit(make_key(index, block.generation[slot]), *item_at(index));
            }
        }
    }
    template <class Visit>
    void for_each(Visit&& visit) const {
        const_cast<SlotMap*>(this)->for_each(
            [&visit](Key key, T& item) { visit(key, static_cast<const T&>(item)); });
    }

private:
    static constexpr std::uint32_t slot_in_block = slots_per_block - 1;

    struct alignas(T) ItemStorage {
        std::byte bytes[sizeof(T)];
    };
    struct Block {
        ItemStorage items[slots_per_block];          // constructed only where live
        std::uint16_t generation[slots_per_block];   // current generation of each slot
        bool live[slots_per_block];
    };

    Block& block_of(std::uint32_t index) const noexcept { return *blocks_[index >> slot_bits]; }
    T* item_at(std::uint32_t index) const noexcept {
        return std::launder(reinterpret_cast<T*>(block_of(index).items[index & slot_in_block].bytes));
    }
    bool is_live(std::uint32_t index) const noexcept { return block_of(index).live[index & slot_in_block]; }

    // The index the key names, or `capacity` when it names nothing.
    std::uint32_t resolve(Key key) const noexcept {
        const std::uint32_t index = key_index(key);
        if (key == no_key || index >= handed_out_) {
            return capacity;
        }
        const Block& block = block_of(index);
        const std::uint32_t slot = index & slot_in_block;
        return block.live[slot] && block.generation[slot] == key_generation(key) ? index : capacity;
    }

    void open_block() {
        std::unique_ptr<Block> block(new Block); // items stay raw storage
        std::fill(std::begin(block->generation), std::end(block->generation), first_generation);
        std::fill(std::begin(block->live), std::end(block->live), false);
        blocks_.push_back(std::move(block));
    }

    // Ends the item's life. The slot stops resolving before the destructor runs, and joins the free
    // queue only afterwards (the caller's step), so a destructor that erases other items never sees
    // its own slot handed out or visited.
    void retire(std::uint32_t index) {
        Block& block = block_of(index);
        const std::uint32_t slot = index & slot_in_block;
        block.live[slot] = false;
        block.generation[slot] = static_cast<std::uint16_t>(next_generation(block.generation[slot]));
        --size_;
        item_at(index)->~T();
    }

    std::vector<std::unique_ptr<Block>> blocks_;
    std::deque<std::uint32_t> free_; // freed slots, oldest first
    std::uint32_t handed_out_ = 0;   // slots below this index have been used; the next never-used one
    std::size_t size_ = 0;
};

} // namespace slotmap
