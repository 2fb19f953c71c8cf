#pragma once

// What the weapon hooks read of the game's world: its object, hit-record and data-record layouts,
// the chain rules (which objects count as enemies, when a port's chain is active) and the game
// routines they lean on (the point rotation for object centres, the line-of-sight test). Every
// address taken from the game passes the guest pointer rule first.

#include "modernization/weapon_state.hpp"

#include "recomp.h"

#include <cstdint>

namespace dwg::modernization::weapons::world {

// Any object.
inline constexpr uint32_t object_angles = 0x00;   // s16 yaw, pitch, roll
inline constexpr uint32_t object_scale = 0x08;    // f32
inline constexpr uint32_t object_position = 0x0C; // f32 x, y, z
inline constexpr uint32_t object_spawned = 0x3C;  // word, cleared on a spawned beam
inline constexpr uint32_t object_type = 0x48;     // u16
inline constexpr uint32_t object_subtype = 0x4A;  // u16
inline constexpr uint32_t object_hits = 0x4C;     // word: hit record
inline constexpr uint32_t object_data = 0x68;     // word: data record
inline constexpr uint32_t object_inactive = 0xA0; // u8
inline constexpr uint32_t object_extent = 0xA1;

inline constexpr uint16_t type_player = 1;
inline constexpr uint16_t type_enemy = 0x18;
inline constexpr uint16_t type_beam = 0x98;
inline constexpr uint16_t excluded_enemy_subtype = 0x112;

// Hit record.
inline constexpr uint32_t hit_offset = 0x00;   // s16 x, y, z in object space
inline constexpr uint32_t hit_health = 0x06;   // s16
inline constexpr uint32_t hit_position = 0x0C; // f32 x, y, z: the last world hit position
inline constexpr uint32_t hit_extent = 0x18;

// Player data.
inline constexpr uint32_t player_port = 0x000;  // u8
inline constexpr uint32_t player_beam = 0x560;  // word
inline constexpr uint32_t player_extent = 0x564;

// Beam data.
inline constexpr uint32_t beam_owner = 0xA38;  // word
inline constexpr uint32_t beam_setup = 0xA64;  // 18 bytes
inline constexpr uint32_t beam_length = 0xA78; // s16
inline constexpr uint32_t beam_range = 0xA7A;  // s16
inline constexpr uint32_t beam_style = 0xA7C;  // u8
inline constexpr uint32_t beam_on = 0xA7D;     // u8
inline constexpr uint32_t beam_extra = 0xA82;  // u8 twice
inline constexpr uint32_t beam_extent = 0xA84;

// Enemy data.
inline constexpr uint32_t enemy_flags = 0x000;   // word, bit 3 excludes
inline constexpr uint32_t enemy_stunned = 0x055; // u8, non-zero excludes
inline constexpr uint32_t enemy_vitality = 0x0A6; // s16, must be positive
inline constexpr uint32_t enemy_extent = 0x0A8;

inline constexpr uint32_t attacker_list = 0x801047ECu; // word: the hit update's attacker list
inline constexpr uint32_t target_list = 0x801047E8u;   // word: its target list
inline constexpr uint32_t attacker_count = 0x120;      // words of hitUpdate's frame
inline constexpr uint32_t target_count = 0x124;
inline constexpr uint32_t list_limit = 256;

inline constexpr float chain_reach_squared = 40000.0f; // 200 units
inline constexpr uint32_t scratch_below_sp = 0x60;    // inside the chain call's frame

struct Point {
    float x = 0, y = 0, z = 0;
};
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float squared_distance(Point a, Point b) {
    const Point d = b - a;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Word, halfword and byte of a checked object; each checks the object by the pointer rule.
uint32_t object_word(const uint8_t* rdram, uint32_t object, uint32_t offset);
uint16_t object_half(const uint8_t* rdram, uint32_t object, uint32_t offset);
uint8_t object_byte(const uint8_t* rdram, uint32_t object, uint32_t offset);

// The object's data or hit record, checked for `extent` bytes.
uint32_t data_record(const uint8_t* rdram, uint32_t object, uint32_t extent);
uint32_t hit_record(const uint8_t* rdram, uint32_t object);

bool enemy(const uint8_t* rdram, uint32_t object);
// The beam's data record; a fault when the object is not a beam.
uint32_t beam_state(const uint8_t* rdram, uint32_t beam);
bool active(const uint8_t* rdram, const ShockerRecord& record);
void silence(uint8_t* rdram, const Arc& arc);
void unlink_and_silence(uint8_t* rdram, Arc& arc);

// The stack scratch of a chain call (sp - 0x60), after the chain call's stack checks.
uint32_t chain_scratch(const recomp_context& ctx);

Point hit_center(const uint8_t* rdram, uint32_t object);
Point center(uint8_t* rdram, const recomp_context& ctx, recomp_func_t* rotate, uint32_t object);
bool clear_line(uint8_t* rdram, const recomp_context& ctx, recomp_func_t* visibility, uint32_t a, uint32_t b, Point p,
                Point q);

// The port's shocker record (0..3) and the arc slot holding `beam`, searched port by port.
struct ArcSlot {
    uint32_t port = 0;
    uint32_t index = 0;
};
bool find_arc(uint32_t beam, ArcSlot& slot);

} // namespace dwg::modernization::weapons::world
