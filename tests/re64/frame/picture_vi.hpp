#pragma once

// The VI registers of a 320 x 240 picture (H Start 108 to 748, V Start 37 to 511 at a y scale of
// 1.0: 474 half-lines, 237 lines, 240 once rounded) for the screen-update tests.

#include "re64/frame/vi.hpp"

#include <cstdint>

namespace re64_test {

// type 2 is 16-bit, 3 is 32-bit; the origin points one line past the framebuffer at `address`.
inline RE64::VI pictureVI(uint32_t address, uint32_t type = 2) {
    RE64::VI vi;
    vi.status = type;
    vi.width = 320;
    vi.origin = address + 320 * (type == 3 ? 4 : 2);
    vi.h_start = (108u << 16) | 748u;
    vi.v_start = (37u << 16) | 511u;
    vi.x_scale = 0x200;
    vi.y_scale = 0x400;
    return vi;
}

} // namespace re64_test
