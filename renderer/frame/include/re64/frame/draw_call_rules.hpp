#pragma once

// The decisions taken when a draw call is closed, kept apart from the frame state so that each can
// be checked on its own: which microcodes clip far geometry early, whether a call can be lit by the
// modern lighting path, and how much of a framebuffer a pair's draws reached.

#include "re64/hle/draw_call.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/frame/projection.hpp"

#include <cstdint>

namespace RE64 {

struct GBI;

// Families whose microcode clips far triangles before the rasteriser: F3D, F3DVOTMIR, F3DQZ,
// F3DWAVE, F3DEX, F3DEX2, F3DZEX2 and L3DEX2. False without a table.
bool simulatesEarlyFarClip(const GBI* table);

// Whether the colour combiner takes the shade colour in the current cycle mode; copy and fill never.
bool combinerUsesShade(const DrawCall::Combine& combine, uint32_t otherModeH);
// Whether the blender reads framebuffer memory in the current cycle mode.
bool blenderReadsMemory(uint32_t otherModeL, uint32_t otherModeH);

// Whether a closed call may go through modern lighting. projectionType is that of the pair's last
// projection; the scene flag is the RDP's.
bool modernLightingCandidate(const DrawCall& call, Projection::Type projectionType, bool modernLightingScene);

// The width a pair's draws used of an image: when they reach at most one row, only up to the
// rectangle's right edge; otherwise the whole width.
uint32_t usedImageWidth(const FixedRect& drawn, uint32_t imageWidth);

// The bytes of an image written from start, kept inside RDRAM.
uint32_t boundedImageBytes(uint32_t start, uint32_t bytes, uint64_t rdramSize);

} // namespace RE64
