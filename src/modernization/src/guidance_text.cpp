#include "modernization/guidance_text.hpp"

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"

#include <array>

namespace dwg::modernization {

namespace {

// The printer's line header: position, colour and scale commands, with the style at byte 15.
constexpr std::array<uint8_t, 18> line_header{0x81, 0x68, 0xFF, 0xA8, 0xFF, 0x00, 0x85, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x82, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint32_t style_at = 15;

} // namespace

void append_debug_hud_line(uint8_t* rdram, std::string_view text, uint8_t style) {
    if (!guidance_text()) return;
    const uint32_t cursor = guest::read_u32(rdram, globals::debug_text_cursor);
    if (cursor < globals::debug_text_first || cursor > globals::debug_text_end) return;
    const uint64_t needed = uint64_t{text.size()} + line_header.size() + 1;
    if (globals::debug_text_end - cursor < needed) return;

    uint32_t at = cursor;
    for (uint32_t i = 0; i < line_header.size(); ++i) guest::write_u8(rdram, at++, i == style_at ? style : line_header[i]);
    for (char c : text) guest::write_u8(rdram, at++, static_cast<uint8_t>(c));
    guest::write_u8(rdram, at++, 0);
    guest::write_u32(rdram, globals::debug_text_cursor, at);
}

} // namespace dwg::modernization
