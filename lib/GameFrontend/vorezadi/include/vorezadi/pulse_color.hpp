#pragma once

#include "vorezadi/color.hpp"

#include <cstdint>

namespace vorezadi {

class Element;
class Style;

// The period of every focused control's pulse.
inline constexpr uint32_t focus_pulse_period_ms = 750;

// Channel-wise interpolation from a to b: each channel equals a's at t = 0 and b's at t = 1 and
// lies between them for t in 0..1. Values past a channel's range (t outside 0..1) saturate at 0
// or 255.
Color lerp_color(const Color& a, const Color& b, float t);

// The pulsing highlight of focused controls: SecondaryL at the start of each period of the UI
// clock, Secondary half a period on, as a triangle wave. A period of 0 gives SecondaryL.
Color get_pulse_color(uint32_t period_milliseconds);

// One UI frame of a focused control's text pulse: while `element` has its focus state on, its
// `focus_style` takes the pulse colour, the styles are applied again and the next frame is asked
// for. The pulse stops with the focus.
void pulse_focus_text(Element& element, Style& focus_style);

} // namespace vorezadi
