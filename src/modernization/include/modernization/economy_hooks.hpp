#pragma once

// The game's economy of health, lives, ammo and throws, each changed at one fixed point of the
// game's code: the hook rewrites one operand or one value in guest memory and leaves every other
// rule to the game. All hooks run on the game's thread; the recharge state is per thread.

#include "recomp.h"

#include <cstdint>

namespace dwg::modernization {

// The recharging health of the tracked first player (per thread; a save state captures it).
struct HealthRecharge {
    uint32_t object = 0;         // the tracked player object
    uint32_t stats = 0;          // its stats record
    uint32_t health_address = 0; // the character record's health halfword
    int32_t last_health = -1;    // -1 while nothing is tracked
    int32_t full_health = 0;
    int32_t timer = 0;           // ticks without damage
    int32_t step = 0;            // the health missing when recharging began
    uint8_t damaged = 0;         // damage seen since the last advance

    friend bool operator==(const HealthRecharge&, const HealthRecharge&) = default;
};

namespace recharge {
inline constexpr int32_t delay_ticks = 1800;
inline constexpr int32_t step_ticks = 300;
inline constexpr int32_t steps = 12;
inline constexpr int32_t timer_cap = 5400;
inline constexpr int32_t dead_health = 255; // this much or less counts as dead
} // namespace recharge

// This thread's recharge state.
HealthRecharge& health_recharge();

// Observes the first player's health (tracking, damage, a new lifetime); true while a player is
// tracked.
bool observe_health(const uint8_t* rdram);

// The ammo rule of the pickup hooks: with `double_ammo_pickups` on, a positive amount at most
// 0x7FFF and a capacity and held amount within 16 bits, min(2 × amount, capacity − held) (0 when
// nothing is missing); otherwise the amount unchanged.
int32_t doubled_pickup_amount(uint32_t capacity, uint32_t held, int32_t amount);

// Whether `animation` is one of the two throw animations of character 0..2.
bool throw_animation(int32_t character, int32_t animation);

} // namespace dwg::modernization

extern "C" {

// Lives.
int dwg_unlimited_lives_enabled();

// Recharging health.
void dwg_reset_health_recharge();
void dwg_observe_health(uint8_t* rdram);
void dwg_advance_health_recharge(uint8_t* rdram, int32_t ticks);

// Refills.
void dwg_refill_after_mission(uint8_t* rdram);
void dwg_refill_boss_phase_ammo(uint8_t* rdram);

// Drops, recharge and pickups.
void dwg_scale_enemy_drop_roll(recomp_context* ctx);
void dwg_scale_pistol_recharge(recomp_context* ctx);
void dwg_scale_small_ammo_pickup(recomp_context* ctx);
void dwg_scale_large_ammo_pickup(recomp_context* ctx);
void dwg_scale_dropped_ammo_pickup(recomp_context* ctx);
void dwg_scale_duplicate_weapon_ammo(uint8_t* rdram, recomp_context* ctx);

// Throws.
int32_t dwg_throw_timer_step(int32_t weapon, int32_t before, int32_t after);
float dwg_throw_animation_rate(int32_t character, int32_t animation, float rate);

} // extern "C"
