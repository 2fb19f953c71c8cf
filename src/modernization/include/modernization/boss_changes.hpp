#pragma once

// The boss fight options and their hooks. Bosses are recognised from their object (`kind`); the two
// multi-part actor bosses have authored part tables whose full health comes from the game
// definitions read from the ROM. The hooks only halve starting budgets, double the player's pistol
// damage and observe completions to refill ammunition; the game's damage rules and phase scripts
// stay in charge. Options are relaxed atomics written by the configuration thread and read by the
// game's threads; the hooks keep nothing between calls.

#include <array>
#include <cstdint>
#include <span>

namespace dwg::modernization::boss {

enum class Kind : uint32_t { none = 0, wim_wom = 1, slug = 2, mantis = 3, vexor = 4 };

// One authored part of a multi-part boss: its index in the hit record's part entries and the index
// of its full health in the game definitions' boss thresholds.
struct PartBudget {
    uint32_t part;
    uint32_t threshold;
};

inline constexpr std::array<PartBudget, 4> wim_wom_parts{{{18, 0}, {20, 1}, {21, 2}, {22, 3}}};
inline constexpr std::array<PartBudget, 8> slug_parts{
    {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {7, 10}, {9, 11}}};

// The part table of a multi-part boss; empty for the other kinds.
std::span<const PartBudget> part_table(Kind kind);

// The full health figures the boss hooks use (the game definitions' boss_thresholds and
// mantis_budgets).
struct Budgets {
    std::array<int32_t, 12> thresholds{};
    std::array<int32_t, 3> mantis{};
};

// The process-wide game definitions' figures; std::logic_error before they were read.
Budgets definitions_budgets();

// Guest records the hooks read.
namespace records {
inline constexpr uint32_t object_type = 0x48;   // u16
inline constexpr uint32_t object_hit = 0x4C;    // word: the hit record
inline constexpr uint32_t object_data = 0x68;   // word: the data record
inline constexpr uint32_t object_bytes = 0x6C;  // an object the boss hooks read
inline constexpr uint32_t actor_behaviour = 0xA8;
inline constexpr uint32_t hit_health = 0x06;      // s16
inline constexpr uint32_t hit_part_count = 0x32;  // s16, 1..256
inline constexpr uint32_t hit_parts = 0x40;       // word: the part entries
inline constexpr uint32_t hit_bytes = 0x44;
inline constexpr uint32_t part_stride = 52;
inline constexpr uint32_t part_damage = 0x2C;     // s16 damage taken
inline constexpr uint32_t part_exposure = 0x2F;   // u8: 0 not exposed, 0xFF no pistol bonus
inline constexpr uint32_t part_flags = 0x30;      // bit 30 destroyed, bit 29 armoured
inline constexpr uint32_t destroyed_flag = 1u << 30;
inline constexpr uint32_t closed_flags = 0x60000000u;
inline constexpr uint16_t actor_type = 0x18;
inline constexpr uint16_t vexor_type = 0x6C;
inline constexpr uint16_t mantis_type = 0x82;
inline constexpr uint16_t player_type = 1;
inline constexpr uint16_t pistol_shot_type = 0xA2;
// The mantis's data record: behaviour state, per weapon group g = 0..5 a byte whose bit 0 says the
// group is destroyed, and the bits that choose its health budget.
inline constexpr uint32_t mantis_state = 0x01;
inline constexpr uint32_t mantis_groups = 0x09;
inline constexpr uint32_t mantis_budget_high = 0x0E;
inline constexpr uint32_t mantis_budget_low = 0x0C;
inline constexpr uint32_t mantis_data_bytes = 0x10;
// The final boss's phase tables in code section 112.
inline constexpr uint32_t vexor_section = 112;
inline constexpr uint32_t vexor_ranges = 0x12550;  // 11 × 12 bytes: s16 first, last, full
inline constexpr uint32_t vexor_phases = 0x12F88;  // 11 × 32 bytes: +0x10 s16 health, +0x13 u8 active
inline constexpr uint32_t vexor_phase_count = 11;
} // namespace records

// The load address of code section `section` when it is a 4-aligned guest address whose RDRAM offset
// is at most `last_offset`; 0 when the section is not loaded there (or no table is set).
uint32_t section_address(uint32_t section, uint32_t last_offset);
// Section 112 with room for both phase tables; 0 when unusable.
uint32_t vexor_tables();

// What boss `object` is; `none` for anything that is not a usable object. Never faults.
Kind kind(const uint8_t* rdram, uint32_t object);

// The part entries of a hit record: their address and count, or count 0 when the record, the count
// (1..256) or the entries are unusable.
struct PartArray {
    uint32_t address = 0;
    uint32_t count = 0;
};
PartArray part_array(const uint8_t* rdram, uint32_t hit);

// Options.
void set_half_health(bool on);
void set_double_pistol_damage(bool on);
void set_phase_ammo_refill(bool on);
void set_mantis_final_vulnerability(bool on);
bool half_health();
bool double_pistol_damage();
bool phase_ammo_refill();
bool mantis_final_vulnerability();

// The half-health initialisation of a multi-part actor boss with the given full health figures
// (the hook passes the game definitions'); throws as dwg_initialize_boss_parts says.
void initialize_boss_parts(uint8_t* rdram, uint32_t object, bool slug_boss, const Budgets& budgets);

} // namespace dwg::modernization::boss

extern "C" {

// A starting health budget: with half health on, h > 0 becomes h / 2 rounded up.
int32_t dwg_boss_initial_health(int32_t health);

// At the start of the two multi-part actor bosses: with half health on, a boss that is not running
// yet starts each authored part with its remaining health halved. Throws std::runtime_error
// "Invalid boss health initialization object", "Invalid boss state", "Invalid boss hit header",
// "Invalid boss hit parts" or "Missing authored boss health part".
void dwg_initialize_boss_parts(uint8_t* rdram, uint32_t object, int slug_boss);

// At the final boss's start: with half health on, each phase's positive health halved (rounded up).
// Throws "Invalid Vexor health overlay".
void dwg_initialize_vexor_health(uint8_t* rdram);

// The damage a hit deals: doubled (up to what the part's damage counter can still take) for a player's
// pistol shot on a boss part that is not protected from the bonus.
int32_t dwg_boss_pistol_damage(uint8_t* rdram, uint32_t target, uint32_t source, uint32_t part, int32_t damage);

// Completions that refill ammunition (each through dwg_refill_boss_phase_ammo).
void dwg_boss_part_completed(uint8_t* rdram, uint32_t object, unsigned part);
void dwg_boss_mantis_weapon_completed(uint8_t* rdram, uint32_t object, unsigned group);
void dwg_boss_vexor_damage(uint8_t* rdram, uint32_t object, unsigned group, int32_t damage);

// The mantis's head/body group status: once its three weapon groups are gone, vulnerable (bit 1)
// through movement and attacks.
uint32_t dwg_mantis_group_status(uint8_t* rdram, uint32_t object, uint32_t group, uint32_t status);

} // extern "C"
