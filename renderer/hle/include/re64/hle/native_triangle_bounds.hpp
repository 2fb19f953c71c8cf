#pragma once

// The screen box a triangle covers, in quarter pixels and inside a scissor, from its clip-space
// positions. Vertices behind the camera are clipped away at the near plane first, so a triangle
// that crosses it gives the box of the part in front. Used by RSP triangle drawing to widen the
// framebuffer pair's drawn areas.

#include "re64/common/fixed_rect.hpp"
#include "re64/hle/interop_rsp.hpp"
#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

// Bit k of overrideMask says that vertex k's screen x and y were set by the display list and are
// screenPositions[k] (pixels) instead of the viewport mapping of its clip position. Arithmetic is
// in double precision. Returns the null rectangle for a null scissor (before any check), a
// triangle wholly behind the near plane, a culled back face (when cull is set) or a box that the
// scissor leaves empty. Throws std::runtime_error "Non-finite native triangle position",
// "Missing native screen overrides" (a mask without positions) or "Non-finite native screen
// override".
FixedRect nativeTriangleBounds(const float4 (&clipPositions)[3], const interop::RSPViewport& viewport,
                               const FixedRect& scissor, bool cull, const float2* screenPositions,
                               uint8_t overrideMask);

} // namespace RE64
