#include "re64/common/fixed_matrix.hpp"

#include <cmath>
#include <limits>

namespace RE64 {

namespace {

constexpr float FixedScale = 1.0f / 65536.0f;

// The element as a 16.16 value, truncated towards zero. Values outside the 32-bit range (which no
// 16.16 element has) saturate instead of being undefined; NaN gives 0.
int32_t toFixed(float element) {
    const double v = std::trunc(static_cast<double>(element) * 65536.0);
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(v);
}

float fromFixed(uint32_t bits) { return static_cast<float>(static_cast<int32_t>(bits)) * FixedScale; }

} // namespace

float FixedMatrix::fixedToFloat(int16_t integerHalf, uint16_t fractionHalf) {
    const uint32_t bits = (static_cast<uint32_t>(static_cast<uint16_t>(integerHalf)) << 16) | fractionHalf;
    return fromFixed(bits);
}

float FixedMatrix::toFloat(int row, int column) const {
    const int index = (row * 4 + column) ^ 1;
    return fixedToFloat(integer[index], fraction[index]);
}

float4x4 FixedMatrix::toMatrix4x4() const {
    float4x4 m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m[row][column] = toFloat(row, column);
        }
    }
    return m;
}

void FixedMatrix::modifyMatrix4x4Integer(float4x4& m, int row, int column, int16_t integerHalf) {
    const uint32_t kept = static_cast<uint32_t>(toFixed(m[row][column])) & 0xFFFFu;
    m[row][column] = fromFixed((static_cast<uint32_t>(static_cast<uint16_t>(integerHalf)) << 16) | kept);
}

void FixedMatrix::modifyMatrix4x4Fraction(float4x4& m, int row, int column, uint16_t fractionHalf) {
    const uint32_t kept = static_cast<uint32_t>(toFixed(m[row][column])) & 0xFFFF0000u;
    m[row][column] = fromFixed(kept | fractionHalf);
}

} // namespace RE64
