#pragma once

// Where the game keeps its Tribals: the per-region totals, the game record's per-level rescued and
// lost masks and per-region counts, and the path from a squad actor's object to its actor type and
// its Tribal index within its level. Reads follow the validity rule of guest_access.hpp.

#include <cstdint>
#include <optional>

namespace dwg::modernization::tribal {

inline constexpr uint32_t region_count = 31; // regions 0..30
inline constexpr uint32_t level_count = 64;  // levels 0..63

// Level record (at the current level pointer).
inline constexpr uint32_t level_region = 0x102;  // u8
inline constexpr uint32_t level_id = 0x103;      // u8, 255 = none
inline constexpr uint32_t level_readable = 0x104;

// Game record.
inline constexpr uint32_t rescued_counter = 4;   // u8, of the region being shown
inline constexpr uint32_t lost_counter = 5;      // u8
inline constexpr uint32_t remaining_counter = 6; // u8
inline constexpr uint32_t rescued_masks = 0x5C;  // u16 per level
inline constexpr uint32_t lost_masks = 0xDC;     // u16 per level
inline constexpr uint32_t region_rescued = 0x334; // u8 per region, 8 bytes apart
inline constexpr uint32_t region_stride = 8;
inline constexpr uint32_t game_readable = 0x42C;

inline uint32_t rescued_mask_at(uint32_t game, uint32_t level) { return game + rescued_masks + 2 * level; }
inline uint32_t lost_mask_at(uint32_t game, uint32_t level) { return game + lost_masks + 2 * level; }
inline uint32_t region_rescued_at(uint32_t game, uint32_t region) { return game + region_rescued + region_stride * region; }

// The recorded rescues of (region, level) among a binding's rescue words.
inline int rescue_word_index(uint32_t region, uint32_t level) { return static_cast<int>(64 * (region + 1) + level); }

// The 31 signed Tribal totals, one per region; empty when the table is unreadable.
struct Totals {
    int8_t per_region[region_count];
};
std::optional<Totals> read_totals(const uint8_t* rdram);
// The number of all Tribals, the sum of the totals; empty when the table is unreadable or holds a
// negative total, since then no requirement can be evaluated.
std::optional<int> all_tribals(const Totals& totals);

// The word at `address` (the caller has checked it readable) when it is a valid pointer to `bytes`
// bytes; no alignment is asked.
std::optional<uint32_t> pointer_at(const uint8_t* rdram, uint32_t address, uint32_t bytes);

// The level record at the current level pointer, when it is readable.
std::optional<uint32_t> current_level_record(const uint8_t* rdram);
// The game record at the current game pointer, when `bytes` of it are readable.
std::optional<uint32_t> current_game_record(const uint8_t* rdram, uint32_t bytes);

// A squad actor's identity as the game's actor definition gives it.
struct ActorIdentity {
    uint32_t type;        // u16 at actor definition + 0x2C
    uint32_t tribal_index; // low four bits of the byte at actor definition + 0x64
};
// Follows object → squad actor record (+0x68) → definition object (+0x24) → actor definition
// (+0x68); empty when any step fails its check. The object must be readable (0x6C bytes).
std::optional<ActorIdentity> actor_identity(const uint8_t* rdram, uint32_t object);

} // namespace dwg::modernization::tribal
