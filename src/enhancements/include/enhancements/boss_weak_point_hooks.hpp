#pragma once

// The weak-point brackets of a boss: four corners around each vulnerable weak-point group the
// modernization finds, written into the game's display list as tracer segments of the game's
// microcode, each box's matrix tagged with the boss's effect generation. Game thread only.

#include <cstdint>

#include "recomp.h"

extern "C" {

// Before the game prints a model object: the weak-point brackets of a boss, written whole at the
// display-list cursor (0x800F2CC8) or not at all; throws std::runtime_error on a fault.
void dwg_draw_boss_weak_points(uint8_t* rdram, recomp_context* ctx, uint32_t object);

} // extern "C"
