#pragma once

// What the RDP's triangle and rectangle paths share: the conversion of a float coordinate to a
// fixed-point edge, the framebuffer pair a draw goes into, and its drawn-area bookkeeping.

#include "re64/common/fixed_rect.hpp"
#include "re64/hle/projection_type.hpp"

#include <cstdint>

namespace RE64 {

struct RDP;

namespace RDPDraw {

// Towards zero; NaN and anything outside the 32-bit range give -2^31.
int32_t truncToInt32(float value);

// Makes the current pair's last projection (0, type): when it is another one, the pending call is
// flushed first when flushOnChange is set. False when the workload has no pair to draw into
// (nothing named a colour image yet), which drops the draw. Run after checkFramebufferPair.
bool enterPair(RDP& rdp, ProjectionType type, bool flushOnChange);

// Merges a non-null scissor into the current pair's scissor area and what the scissor lets through
// of `drawn` into the drawn colour area, and into the depth area when the other mode updates depth.
void addDrawnArea(const RDP& rdp, const FixedRect& drawn);

} // namespace RDPDraw
} // namespace RE64
