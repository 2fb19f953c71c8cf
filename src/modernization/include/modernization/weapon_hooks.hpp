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

} // extern "C"
