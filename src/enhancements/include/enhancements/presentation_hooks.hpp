#pragma once

// Presentation hooks: the game's visibility builder widened to the output aspect ratio, every
// perspective set-up enabling the extended commands and stretching the far plane by the draw
// distance, and the track fog blended towards none by the fog strength. The culling hooks throw
// std::runtime_error on a broken invariant; the projection and fog hooks never fail and leave what
// they cannot use alone.

#include <cstdint>

#include "recomp.h"

namespace dwg::enhancements {

// The guest words the hooks read.
inline constexpr uint32_t projection_m00_word = 0x800FAA70u; // row 0, column 0 of the current projection
inline constexpr uint32_t projection_m23_word = 0x800FAA9Cu; // row 2, column 3
inline constexpr uint32_t gameplay_mode_word = 0x800FD7C4u;  // 0 during ordinary gameplay

} // namespace dwg::enhancements

extern "C" {

// The tangent of the half horizontal view angle at the output aspect ratio, never narrower than the
// game's own (-m23 / m00). Throws "Missing camera projection memory" without guest memory and
// "Invalid camera visibility projection" for a projection that is not a perspective one.
float dwg_culling_horizontal_tangent(uint8_t* rdram);

// A vertex x (float bits) of the builder's cone at depth z, apex at apex_z: moved just beyond
// tangent × (apex_z - z), keeping its sign, when it lies inside; else returned as it is. Throws
// "Invalid camera visibility-plane input" and "Camera visibility-plane overflow".
uint32_t dwg_culling_vertex_x(uint32_t x, uint32_t z, uint32_t apex_z, float tangent);

// At the game's perspective set-up: the projection enable block at the display-list cursor, and
// the far-plane argument (sp + 0x14) scaled by the draw distance.
void dwg_adjust_projection(uint8_t* rdram, recomp_context* ctx);

// At the track's fog lookup: the near and far fog values whose guest addresses are at sp + 0x24 and
// sp + 0x28 blended towards 1018..1023 (fog at the far end only) by the fog strength.
void dwg_adjust_fog(uint8_t* rdram, recomp_context* ctx);
}
