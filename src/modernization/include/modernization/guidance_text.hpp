#pragma once

// The bottom-left guidance lines, appended to the game's debug-text buffer for its own printer to
// draw. A line is written whole or not at all.

#include <cstdint>
#include <string_view>

namespace dwg::modernization {

inline constexpr uint8_t guidance_style_alert = 230; // SCAN and NEED lines
inline constexpr uint8_t guidance_style_info = 218;  // MAP and TRIBALS lines

// Writes nothing while guidance_text is off, when the buffer's cursor is outside the buffer, or
// when the line (an 18-byte header, the text and its zero) does not fit before the buffer's end.
void append_debug_hud_line(uint8_t* rdram, std::string_view text, uint8_t style);

} // namespace dwg::modernization
