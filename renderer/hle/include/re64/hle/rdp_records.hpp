#pragma once

// Small records of the RDP state: the texture image that loads read from, and the placement rules
// of a rectangle or scissor that the extended commands set.

#include <cstdint>
#include <limits>

namespace RE64 {

struct LoadTexture {
    uint32_t address = 0; // RDRAM offset
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0; // texels per row

    bool operator==(const LoadTexture&) const = default;
};

// Origins are fractions of the colour image width in 1/1024 units (0 left, 0x200 centre, 0x400
// right); NoOrigin or more leaves the edge where it is. Offsets and bounds are in quarter pixels;
// the bounds apply to scissors only.
struct ExtendedAlignment {
    static constexpr uint16_t NoOrigin = 0x800;

    uint16_t leftOrigin = NoOrigin;
    uint16_t rightOrigin = NoOrigin;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t rightOffset = 0;
    int32_t bottomOffset = 0;
    int32_t leftBound = std::numeric_limits<int32_t>::min();
    int32_t topBound = std::numeric_limits<int32_t>::min();
    int32_t rightBound = std::numeric_limits<int32_t>::max();
    int32_t bottomBound = std::numeric_limits<int32_t>::max();

    bool operator==(const ExtendedAlignment&) const = default;
};

} // namespace RE64
