#pragma once

#include <cstdint>

namespace vorezadi {

// Red, green, blue, alpha; alpha 255 is opaque.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace vorezadi
