#pragma once

// The first player in ordinary play, laid out in the harness's guest memory as the economy,
// shortcut and sprint hooks read it: the current game record with its three character records, the
// player list with one object, the object's stats and player record, and a stack frame of the
// player-control routine.

#include "guest_memory.hpp"

#include <cstdint>
#include <cstring>

namespace player_world {

constexpr uint32_t game = 0x80300000u;
constexpr uint32_t player_list = 0x80310000u;
constexpr uint32_t object = 0x80320000u;
constexpr uint32_t stats = 0x80330000u;
constexpr uint32_t player = 0x80340000u;
constexpr uint32_t stack = 0x80350000u; // the control routine's sp: object at +0x90, ticks at +0x94

constexpr uint32_t current_game_word = 0x800FD7D4u;
constexpr uint32_t current_character_var = 0x800A3240u;
constexpr uint32_t next_character_var = 0x800A3260u;
constexpr uint32_t frontend_mode = 0x800A51B0u;
constexpr uint32_t player_list_word = 0x800F2D0Cu;
constexpr uint32_t player_count_word = 0x800F2D10u;
constexpr uint32_t pause_byte = 0x800FD7BDu;
constexpr uint32_t idle_guard_byte = 0x800A3294u;
constexpr uint32_t health_guard_byte = 0x800A4FC4u;
constexpr uint32_t guard_word = 0x800A3328u;
constexpr uint32_t gameplay_mode_word = 0x800FD7C4u;
constexpr uint32_t cinematic_word = 0x801045B8u;

inline uint32_t character_record(uint32_t c) { return game + 0x15C + 0x76 * c; }

inline hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

// Clears guest memory and lays out character `c` as the one first player in ordinary play, with
// `containers` health containers and `health` on both the stats and the character record.
inline void lay_out(uint32_t c, int16_t containers, int16_t health) {
    auto& m = memory();
    m.clear();
    m.store_word(current_game_word, game);
    m.store_half(current_character_var, static_cast<uint16_t>(c));
    m.store_half(next_character_var, static_cast<uint16_t>(c));
    m.store_byte(frontend_mode, 16);
    m.store_word(player_list_word, player_list);
    m.store_word(player_count_word, 1);
    m.store_word(player_list, object);
    m.store_half(object + 0x48, 1);
    m.store_word(object + 0x4C, stats);
    m.store_word(object + 0x68, player);
    m.store_byte(player + 0, 0);
    m.store_byte(player + 1, static_cast<uint8_t>(c));
    m.store_half(character_record(c) + 2, static_cast<uint16_t>(containers));
    m.store_half(character_record(c) + 0, static_cast<uint16_t>(health));
    m.store_half(stats + 6, static_cast<uint16_t>(health));
    m.store_word(stack + 0x90, object);
}

inline int16_t stats_health() {
    const auto* rdram = memory().rdram();
    uint16_t value;
    std::memcpy(&value, rdram + (((stats + 6) & 0x1FFFFFFFu) ^ 2u), sizeof value);
    return static_cast<int16_t>(value);
}

inline uint16_t read_half(uint32_t address) {
    uint16_t value;
    std::memcpy(&value, memory().rdram() + ((address & 0x1FFFFFFFu) ^ 2u), sizeof value);
    return value;
}

inline uint8_t read_byte(uint32_t address) { return memory().rdram()[(address & 0x1FFFFFFFu) ^ 3u]; }

inline void set_health(int16_t health) {
    memory().store_half(stats + 6, static_cast<uint16_t>(health));
}

} // namespace player_world
