#pragma once

// The native HUD's fixed blocks as the renderer's extended commands spell them, written out from the
// command table, and small helpers to compose and print expected streams.

#include "hud_world.hpp"

#include "native_hud/hud_draw.hpp"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace hud_blocks {

using hook_harness::StreamCommand;
using dwg::hud::HudLayout;
using Stream = std::vector<StreamCommand>;

// The blocks as the renderer's extended commands spell them, written out from the command table.
inline Stream opening(const HudLayout& l) {
    Stream s = {{0x00525464u, 0x50000064u}, {0x64000038u, 1}};
    for (uint32_t push : {23u, 21u, 29u, 41u, 25u, 27u, 31u, 33u, 35u, 37u, 39u}) s.push_back({0x64000000u + push, 0});
    const Stream layout = {{0x64000033u, 2},
                           {0x64000035u, l.draw_scale},
                           {0x64000006u, l.rect_align},
                           {l.rect_left, l.rect_right},
                           {0x64000007u, l.viewport_align},
                           {0, 0},
                           {0x64000008u, 0x00400000u},
                           {0, 0},
                           {0, 0x7FFF7FFFu},
                           {0x64000005u, 0x01000000u},
                           {0, 0x000003C0u}};
    s.insert(s.end(), layout.begin(), layout.end());
    return s;
}

inline Stream closing() {
    Stream s = {{0xE7000000u, 0}};
    for (uint32_t pop : {40u, 38u, 36u, 34u, 32u, 28u, 26u, 42u, 30u, 22u, 24u}) s.push_back({0x64000000u + pop, 0});
    s.push_back({0x64000038u, 0});
    s.push_back({0x00525464u, 0x60000000u});
    return s;
}

inline Stream concat(std::initializer_list<Stream> parts) {
    Stream all;
    for (const Stream& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::string describe(const Stream& s) {
    std::ostringstream out;
    out << std::hex;
    for (const StreamCommand& c : s) out << c.w0 << ':' << c.w1 << ' ';
    return out.str();
}

// The texture rectangle block for a w × h texture over [xl, xh) × [yl, yh).
inline Stream texture_block(uint32_t w, uint32_t h, uint32_t xl, uint32_t xh, uint32_t yl, uint32_t yh) {
    return {{0xE7000000u, 0},
            {0xEF002CF0u, 0x00504240u},
            {0xFCFFFFFFu, 0xFFFCF279u},
            {0xE4000000u | (xh * 4) << 12 | yh * 4, (xl * 4) << 12 | yl * 4},
            {0xB3000000u, 0},
            {0xB2000000u, (w * 1024 / (xh - xl)) << 16 | (h * 1024 / (yh - yl))}};
}

// The fill rectangle block of RGBA 5-5-5-1 `colour` from (x0, y0) to (x1, y1).
inline Stream fill_block(uint16_t colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return {{0xE7000000u, 0},
            {0xEF300000u, 0},
            {0xF7000000u, static_cast<uint32_t>(colour) << 16 | colour},
            {0xF6000000u | (x1 * 4) << 12 | y1 * 4, (x0 * 4) << 12 | y0 * 4}};
}

} // namespace hud_blocks
