#pragma once

// Reading the game's current character, game record and first player as the economy, shortcut and
// sprint hooks need them; every pointer through the validity rule.

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"

#include <cstdint>
#include <optional>

namespace dwg::modernization::players {

// The current character's index: the low two bits of the current character variable (3 = none).
inline uint32_t current_character(const uint8_t* rdram) {
    return guest::read_u16(rdram, globals::current_character) & 3u;
}

// The current game record, readable over its whole extent with the given alignment.
inline std::optional<uint32_t> current_game(const uint8_t* rdram, uint32_t alignment) {
    return guest::read_pointer(rdram, globals::current_game, globals::game_record_readable, alignment);
}

// The character index of a player record (byte +1, low two bits).
inline uint32_t player_character(const uint8_t* rdram, uint32_t player) {
    return guest::read_u8(rdram, player + globals::player_character) & 3u;
}

// True when no guard holds the game still: guard byte 0x800A3294, the pause byte, the gameplay-mode
// word and guard word 0x800A3328 all zero (the hooks that also need guard byte 0x800A4FC4 ask for it).
inline bool play_running(const uint8_t* rdram) {
    return guest::read_u8(rdram, globals::idle_guard_byte) == 0 && guest::read_u8(rdram, globals::pause_byte) == 0 &&
           guest::read_u32(rdram, globals::gameplay_mode_word) == 0 &&
           guest::read_u32(rdram, globals::recharge_guard_word) == 0;
}

} // namespace dwg::modernization::players
