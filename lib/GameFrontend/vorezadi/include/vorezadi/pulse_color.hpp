#pragma once

#include "vorezadi/color.hpp"

#include <cstdint>

namespace vorezadi {

// Channel-wise interpolation from a to b: each channel equals a's at t = 0 and b's at t = 1 and
// lies between them for t in 0..1. Values past a channel's range (t outside 0..1) saturate at 0
// or 255.
Color lerp_color(const Color& a, const Color& b, float t);

// The pulsing highlight of focused controls: SecondaryL at the start of each period of the UI
// clock, Secondary half a period on, as a triangle wave. A period of 0 gives SecondaryL.
Color get_pulse_color(uint32_t period_milliseconds);

} // namespace vorezadi
