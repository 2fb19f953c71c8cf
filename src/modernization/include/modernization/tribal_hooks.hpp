#pragma once

// The Tribal rules' hooks: invulnerable Tribals, the relaxed final gate with its TRIBALS guidance
// line, King Olbo's requirement clause, and the persistent rescues that the game's Tribal status
// queries, region resets and rescues keep in the save slot's metadata. Unreadable guest memory
// makes a hook defer to the game. Every hook here may throw: the protection hooks std::logic_error
// "Native Tribal classifier is not initialized" before the module registration built it, the hooks
// that take the active binding std::runtime_error "QoL save bindings exhausted by live unsaved
// owners", and the dialogue hook its own std::runtime_error messages; nothing in the game catches
// them, so they end the program through the crash reporter.

#include <cstdint>

#include "recomp.h"

extern "C" {

// At the top of the game's kill, death and decapitation routines: non-zero (and the stats health
// raised to at least 1) when `object` is a Tribal that invulnerable_tribals keeps alive; the routine
// then returns at once. A Tribal already rescued or lost in its level is left to the game.
int dwg_should_protect_tribal_object(uint8_t* rdram, uint32_t object);

// In the squad actor's control once damage is applied: a0 = the health after damage, s8 = the squad
// actor record, the frame word sp + 0x168 = the object. A protected Tribal at 0 or below survives
// with 1 (a0 and the record's health at +0xA6).
void dwg_protect_tribal_death(uint8_t* rdram, recomp_context* ctx);

// In the final gate's routine with the game's verdict in v0: a closed gate opens (v0 = 1) once the
// save slot opened it before, or once final_tribal_requirement percent of all Tribals are rescued;
// the count is written as the guidance line "TRIBALS rescued/required".
void dwg_override_final_tribal_gate(uint8_t* rdram, recomp_context* ctx);

// Once the dialogue routine loaded a dialogue block: for King Olbo's message 57 of asset 10 with a
// relaxed requirement, the clause naming every Tribal becomes "when N Tribals are free.".
void dwg_adapt_tribal_dialogue(uint8_t* rdram, uint32_t block, uint32_t size, uint32_t message, uint32_t asset);

// In the game's Tribal status query (v0 = the level record, frame word sp + 0x18 = the Tribal index)
// and region reset: the recorded rescues are merged back into the game record and its counters.
void dwg_restore_persistent_tribals(uint8_t* rdram, recomp_context* ctx);
void dwg_restore_tribal_region(uint8_t* rdram);

// In the game's Tribal status update, after it changed the masks (frame words sp + 0x18 = the Tribal
// index, sp + 0x1C = the status): an accepted rescue is recorded in the active binding.
void dwg_record_tribal_rescue(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
