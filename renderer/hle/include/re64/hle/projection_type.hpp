#pragma once

#include <cstdint>

namespace RE64 {

// The kind of a framebuffer pair's projection, as the RSP and RDP models start one.
enum class ProjectionType : int32_t {
    None = 0,
    Perspective = 1,
    Orthographic = 2,
    Rectangle = 3, // screen-space rectangles
    Triangle = 4,  // screen-space triangles
};

} // namespace RE64
