#pragma once

// A plain CPU reading of the CPU framebuffer effects packet, written from the packet's consumer
// rules: for every native pixel, the 16-bit value the effects leave, or the picture's own value
// where the packet does not touch the pixel. The rain arithmetic belongs to the game's own line
// routine, so the caller supplies it.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace native_hud_test {

struct RainArithmetic {
    // value, operation word -> new value
    std::function<uint16_t(uint16_t, uint32_t)> blend;
    std::function<uint16_t(uint16_t, uint32_t)> opaque;
};

// Replays `packet` (which must already pass validation) over `picture`, W x H RGBA16 values.
// Throws std::invalid_argument when the picture's size does not match the packet's.
std::vector<uint16_t> replay(std::span<const uint32_t> packet, std::span<const uint16_t> picture,
                             const RainArithmetic& rain);

// One channel map applied to a 5-bit value: clamp(c + offset, lower, upper).
uint32_t apply_map(uint32_t map, uint32_t channel);

} // namespace native_hud_test
