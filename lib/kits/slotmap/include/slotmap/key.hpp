#pragma once

// The 32-bit key layout shared by every slot map and by the handles built on it:
//
//   bits  0..11  slot within a block of 4,096
//   bits 12..19  block number (at most 256 blocks)
//   bits 20..29  generation of the slot, 1..1023; a valid key never has generation 0
//   bits 30..31  tag bits for the key's owner; lookups ignore them
//
// Slot and block together form the item's index (0 .. 1,048,575). All ones means no key.

#include <cstdint>

namespace slotmap {

using Key = std::uint32_t;

inline constexpr unsigned slot_bits = 12;
inline constexpr unsigned block_bits = 8;
inline constexpr unsigned generation_bits = 10;
inline constexpr unsigned generation_shift = slot_bits + block_bits;
inline constexpr unsigned tag_shift = generation_shift + generation_bits;

inline constexpr std::uint32_t slots_per_block = 1u << slot_bits;
inline constexpr std::uint32_t max_blocks = 1u << block_bits;
inline constexpr std::uint32_t capacity = slots_per_block * max_blocks;
inline constexpr std::uint32_t index_mask = capacity - 1;
inline constexpr std::uint32_t generation_mask = ((1u << generation_bits) - 1) << generation_shift;
inline constexpr std::uint32_t tag_mask = ~std::uint32_t{0} << tag_shift;

// The generation a never-used slot starts at, and the highest one before it wraps back to it.
inline constexpr std::uint32_t first_generation = 1;
inline constexpr std::uint32_t last_generation = (1u << generation_bits) - 1;

// All ones: names nothing, and no map resolves it, whatever it has handed out.
inline constexpr Key no_key = 0xFFFFFFFFu;

constexpr std::uint32_t key_index(Key key) { return key & index_mask; }
constexpr std::uint32_t key_slot(Key key) { return key & (slots_per_block - 1); }
constexpr std::uint32_t key_block(Key key) { return (key & index_mask) >> slot_bits; }
constexpr std::uint32_t key_generation(Key key) { return (key & generation_mask) >> generation_shift; }
constexpr std::uint32_t key_tags(Key key) { return key >> tag_shift; }

// The untagged key of an index at a generation; both must be in range.
constexpr Key make_key(std::uint32_t index, std::uint32_t generation) {
    return (generation << generation_shift) | index;
}

// The generation after an erase. It skips 0 on wrapping, so that 0 stays invalid; a key then names
// its slot again only after 1,023 erasures of that slot.
constexpr std::uint32_t next_generation(std::uint32_t generation) {
    return generation == last_generation ? first_generation : generation + 1;
}

} // namespace slotmap
