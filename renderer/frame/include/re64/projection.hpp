#pragma once

// A projection of a framebuffer pair: the draw calls that share one set of view and projection
// matrices. Only its type is declared so far.

#include <cstdint>

namespace RE64 {

struct Projection {
    enum class Type : int32_t {
        None = 0,
        Perspective = 1,
        Orthographic = 2,
        Rectangle = 3,
        Triangle = 4,
    };
};

} // namespace RE64
