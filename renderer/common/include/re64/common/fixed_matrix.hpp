#pragma once

// The console's 4x4 signed 16.16 matrix exactly as it lies in the RDRAM image (64 bytes): the 16
// integer halves row by row, then the 16 fraction halves. RDRAM holds native 32-bit words, so the
// two halfwords of each word are swapped: element (r, c) has its integer half at halfword
// (4r + c) XOR 1 and its fraction half at 16 + ((4r + c) XOR 1).

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

struct FixedMatrix {
    int16_t integer[16];
    uint16_t fraction[16];

    float toFloat(int row, int column) const;
    float4x4 toMatrix4x4() const;

    // ((integer << 16) | fraction) * 2^-16.
    static float fixedToFloat(int16_t integer, uint16_t fraction);
    // Replaces one element's integer half and keeps its fraction half.
    static void modifyMatrix4x4Integer(float4x4& m, int row, int column, int16_t integer);
    // Replaces one element's fraction half and keeps its integer half.
    static void modifyMatrix4x4Fraction(float4x4& m, int row, int column, uint16_t fraction);
};

static_assert(sizeof(FixedMatrix) == 64);

} // namespace RE64
