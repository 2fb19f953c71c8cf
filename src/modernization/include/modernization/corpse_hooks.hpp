#pragma once

// The persistent corpse and dropped pickup hooks that the compiled game calls. With
// persistent_corpses on, a dead squad actor whose rewards are paid is retired instead of removed:
// the game's own clean-ups detach it from targeting, its event list and its squad, and the object
// stays, opaque. With persistent_dropped_pickups on, dropped health and collectible heads never run
// out. Every guest address taken from the game passes the pointer rule first; a broken hook
// contract (a nested scope, a missing routine) throws std::runtime_error.

#include "recomp.h"

#include <cstdint>

namespace dwg::modernization {

// Whether this thread is inside the retirement scope of a corpse (a save state then is refused).
bool corpse_retirement_in_progress();

} // namespace dwg::modernization

extern "C" {

// SquaddieControl's death-mode fade: a completed corpse is kept (v0 = 1, a0 = 0), and one restored
// without its retirement is retired again through RemoveSquaddie (a0 = the object).
void dwg_preserve_corpse_fade(uint8_t* rdram, recomp_context* ctx, recomp_func_t* remove_squaddie);
// The scope around the game's own clean-up call, opened for a fading corpse in a0.
void dwg_begin_corpse_retirement(uint8_t* rdram, recomp_context* ctx);
void dwg_end_corpse_retirement();
// Non-zero only for the scope's object whose rewards were already paid.
int dwg_corpse_reward_completed(uint32_t object);
// RemoveSquaddie: a retired corpse's squad resources stay with the squad (a0 = 0, stale link cut).
void dwg_preserve_detached_squad_resources(uint8_t* rdram, recomp_context* ctx);
// RemoveSquaddie: detaches the scope's corpse (s0) through the game's clean-ups and answers 1, so
// the rest of the removal is skipped; 0 leaves the game's removal alone.
int dwg_retain_completed_corpse(uint8_t* rdram, recomp_context* ctx, recomp_func_t* tidy_squad,
                                recomp_func_t* clear_targets, recomp_func_t* clear_events);
// objFreeObject and SquaddieInitFromRomdef: the address no longer holds a kept corpse.
void dwg_forget_corpse(uint32_t object);
// func_80015D54: a corpse (a3, record t4) skips the distance fade (t5 = 0).
void dwg_corpse_opacity(uint8_t* rdram, recomp_context* ctx);
// severedLimbControl and healthPickupControl: the lifetime counters never run out.
void dwg_preserve_dropped_collectible(uint8_t* rdram, recomp_context* ctx);
void dwg_preserve_dropped_health(recomp_context* ctx);

} // extern "C"
