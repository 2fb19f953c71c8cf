#pragma once

// The weapon upgrade hooks that the compiled game calls. The hook texts decide when a hook runs
// (the shotgun's press, edge, charge and spread hooks and the flame contact only with their option
// on, press and edge only with the shotgun selected); each hook checks every guest address it
// follows and reports an inconsistency through invalid_weapon.

#include "recomp.h"

#include <cstdint>

extern "C" {

// Shotgun.
int dwg_shotgun_upgrade_enabled();
void dwg_shotgun_press(uint8_t* rdram, recomp_context* ctx);  // clears the latch's bit 7 (r16 + 0x540)
void dwg_shotgun_edge(uint8_t* rdram, recomp_context* ctx);   // r13 := 0 while fire is not held
void dwg_shotgun_charge(uint8_t* rdram, recomp_context* ctx); // a full charge into r16 + 0x53E
// Two more spheres beside the one just created (r2), from the setup record at sp + 0x20.
void dwg_shotgun_spread(uint8_t* rdram, recomp_context* ctx, recomp_func_t* create);

// Flamethrower.
int dwg_flamethrower_upgrade_enabled();
// Sets the target (r16) on fire through the game; an accepted ignition marks it and, for a living
// enemy, plays its hurt reaction.
void dwg_flame_contact(uint8_t* rdram, recomp_context* ctx, recomp_func_t* ignite, recomp_func_t* hurt);
void dwg_flame_debit(uint8_t* rdram, recomp_context* ctx);  // every other fuel debit of an owner
void dwg_accepted_ignition(uint32_t object);
void dwg_flame_damage(uint8_t* rdram, recomp_context* ctx); // f18 × 1.5 for a marked enemy

// Shocker: the ammunition capacity at its nine call sites (weapon 4 holds at least 100 with the
// option on; a pickup never lowers what the player holds).
uint32_t dwg_weapon_capacity(uint32_t native_capacity, uint32_t weapon);
uint32_t dwg_weapon_pickup_capacity(uint32_t native_capacity, uint32_t weapon, uint32_t held);
// The main beam's record opens when the game creates the beam (r2) or at its first range hook (r4).
void dwg_shocker_created(uint8_t* rdram, recomp_context* ctx);
void dwg_shocker_range(uint8_t* rdram, recomp_context* ctx);
// Aims an arc beam (r4) from its source to its target, or silences it.
void dwg_shocker_pose(uint8_t* rdram, recomp_context* ctx, recomp_func_t* rotate);
// An object (r4) is freed: its record closes, releasing the arc beams, or the arcs through it go idle.
void dwg_shocker_free(uint8_t* rdram, recomp_context* ctx, recomp_func_t* release);
// The game's hit update: arcs checked at its start, arc attackers ordered last, their queries
// narrowed to their target, main-beam hits collected, and the arcs relinked at its end.
void dwg_shocker_hits_begin(uint8_t* rdram, recomp_context* ctx, recomp_func_t* visibility, recomp_func_t* rotate);
void dwg_shocker_hits_order(uint8_t* rdram, recomp_context* ctx);
int dwg_shocker_query(uint8_t* rdram, recomp_context* ctx, recomp_func_t* query);
void dwg_shocker_hit(uint8_t* rdram, recomp_context* ctx);
void dwg_shocker_hits_end(uint8_t* rdram, recomp_context* ctx, recomp_func_t* visibility, recomp_func_t* create);

} // extern "C"
