#pragma once

// The game's globals and record offsets that the modernization hooks read. What each guard means
// to the game is inferred from how the game uses it.

#include <cstdint>

namespace dwg::modernization::globals {

inline constexpr uint32_t frontend_mode = 0x800A51B0u;        // u8: 16 ordinary gameplay, 5 character travel
inline constexpr uint32_t gameplay_mode_word = 0x800FD7C4u;   // u32: non-zero outside on-foot gameplay
inline constexpr uint32_t pause_byte = 0x800FD7BDu;           // u8: non-zero while paused
inline constexpr uint32_t idle_guard_byte = 0x800A3294u;      // u8: non-zero, every hook stands idle
inline constexpr uint32_t health_guard_byte = 0x800A4FC4u;    // u8: health, refills, switching, shortcuts, scanner idle
inline constexpr uint32_t recharge_guard_word = 0x800A3328u;  // u32: recharge, switching, shortcuts, scanner idle
inline constexpr uint32_t current_game = 0x800FD7D4u;         // u32: the game record in play
inline constexpr uint32_t current_level = 0x800FB118u;        // u32: the level record
inline constexpr uint32_t tribal_totals = 0x800FD7B8u;        // u32: 31 signed bytes, Tribals per region
inline constexpr uint32_t current_region = 0x800A3268u;       // u16
inline constexpr uint32_t sequence_state = 0x800A74D4u;       // u32: non-zero while an animation sequence runs
inline constexpr uint32_t current_character = 0x800A3240u; // s16: low two bits, 3 = none
inline constexpr uint32_t next_character = 0x800A3260u;    // s16: the character of the level change
inline constexpr uint32_t player_list = 0x800F2D0Cu;          // u32: array of player object addresses
inline constexpr uint32_t player_count = 0x800F2D10u;         // u32: 0..4
inline constexpr uint32_t cinematic_words[] = {0x801045B8u, 0x801045BCu, 0x801045C0u, 0x801045C4u};
inline constexpr uint32_t debug_text_cursor = 0x800A6384u;    // u32: next free byte of the debug-text buffer
inline constexpr uint32_t debug_text_first = 0x80100960u;
inline constexpr uint32_t debug_text_end = 0x80101160u;

inline constexpr uint8_t frontend_gameplay = 16;
inline constexpr uint8_t frontend_travel = 5;
inline constexpr uint32_t max_players = 4;

// Game object (any object).
inline constexpr uint32_t object_kind = 0x48;        // s16
inline constexpr uint32_t object_stats = 0x4C;       // u32
inline constexpr uint32_t object_controller = 0x68;  // u32: a player object's player record
inline constexpr uint32_t object_readable = 0x6C;

inline constexpr uint32_t object_animation = 0x3B;   // u8: current animation
inline constexpr uint32_t stats_health = 6;          // s16 of the stats record
inline constexpr uint32_t stats_readable = 8;

// Player record.
inline constexpr uint32_t player_index = 0x00;     // u8: 0 = the first player
inline constexpr uint32_t player_character = 0x01; // u8: low two bits
inline constexpr uint32_t player_cinematic_control = 0x5C0; // u32: non-zero while a cinematic drives the player
inline constexpr uint32_t player_readable = 0x5C4;

// Game record: flag n is bit n & 7 of byte +0x30 + n / 8.
inline constexpr uint32_t game_flags = 0x30;
inline constexpr uint32_t game_record_readable = 0x2BE;
inline constexpr uint32_t flag_landing_sequence = 96;
inline constexpr uint32_t flag_landing_sequence_alt = 97;

// Character records: three of 0x76 bytes at game record + 0x15C (characters 0..2). Full health is
// containers × 1280 + 1024.
inline constexpr uint32_t character_records = 0x15C;
inline constexpr uint32_t character_record_size = 0x76;
inline constexpr uint32_t character_health = 0x00;        // s16
inline constexpr uint32_t character_containers = 0x02;    // s16, 0..12
inline constexpr uint32_t character_restart = 0x04;       // u16: low five bits the restart point
inline constexpr uint32_t character_owned_weapons = 0x0A; // u16 mask
inline constexpr uint32_t character_ammo = 0x14;          // s16 per weapon
inline constexpr uint32_t character_capacity = 0x34;      // u16 per weapon
inline constexpr uint32_t character_weapon = 0x70;        // u8: current weapon
inline constexpr uint32_t character_location = 0x74;      // u16: level << 5 | region
inline constexpr int32_t max_containers = 12;
inline constexpr uint32_t weapon_count = 16;

inline constexpr uint32_t character_record(uint32_t game, uint32_t character) {
    return game + character_records + character_record_size * character;
}
inline constexpr int32_t full_health(int32_t containers) { return containers * 1280 + 1024; }

} // namespace dwg::modernization::globals
