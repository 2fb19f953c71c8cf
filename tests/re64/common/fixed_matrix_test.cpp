#include "re64/common/fixed_matrix.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using RE64::FixedMatrix;
using RE64::float4x4;

// Lays out console (big-endian) bytes as the RDRAM image holds them: console byte a at host byte
// a XOR 3 of native 32-bit words.
void storeConsoleBytes(const uint8_t* console, size_t size, uint8_t* image) {
    for (size_t a = 0; a < size; ++a) {
        image[a ^ 3] = console[a];
    }
}

TEST(FixedMatrix, DecodesTheRdramLayoutElementByElement) {
    // Element (r, c): integer half 3r - 2c - 1 (negative ones included), fraction half
    // 0x1111 * (r + 1) + 0x100 * c.
    uint8_t console[64];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int i = 4 * r + c;
            const uint16_t integer = static_cast<uint16_t>(static_cast<int16_t>(3 * r - 2 * c - 1));
            const uint16_t fraction = static_cast<uint16_t>(0x1111 * (r + 1) + 0x100 * c);
            console[2 * i] = static_cast<uint8_t>(integer >> 8);
            console[2 * i + 1] = static_cast<uint8_t>(integer);
            console[32 + 2 * i] = static_cast<uint8_t>(fraction >> 8);
            console[32 + 2 * i + 1] = static_cast<uint8_t>(fraction);
        }
    }
    alignas(8) uint8_t image[64];
    storeConsoleBytes(console, sizeof(console), image);
    FixedMatrix fixed;
    std::memcpy(&fixed, image, sizeof(fixed));

    const float4x4 m = fixed.toMatrix4x4();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(::testing::Message() << "row " << r << " column " << c);
            const double expected = (3 * r - 2 * c - 1) + (0x1111 * (r + 1) + 0x100 * c) / 65536.0;
            EXPECT_FLOAT_EQ(fixed.toFloat(r, c), static_cast<float>(expected));
            EXPECT_FLOAT_EQ(m[r][c], static_cast<float>(expected));
        }
    }
}

TEST(FixedMatrix, FixedToFloat) {
    EXPECT_EQ(FixedMatrix::fixedToFloat(-1, 0x8000), -0.5f);
    EXPECT_EQ(FixedMatrix::fixedToFloat(1, 0), 1.0f);
    EXPECT_EQ(FixedMatrix::fixedToFloat(0, 1), 1.0f / 65536.0f);
    EXPECT_EQ(FixedMatrix::fixedToFloat(-32768, 0), -32768.0f);
    EXPECT_EQ(FixedMatrix::fixedToFloat(32767, 0xFFFF), 32767.0f + 65535.0f / 65536.0f);
}

TEST(FixedMatrix, ModifiesOneHalfOfOneElement) {
    float4x4 m = float4x4::identity();
    m[2][1] = 2.25f;
    FixedMatrix::modifyMatrix4x4Integer(m, 2, 1, 5);
    EXPECT_EQ(m[2][1], 5.25f);
    EXPECT_EQ(m[1][2], 0.0f);

    m[2][1] = 2.25f;
    FixedMatrix::modifyMatrix4x4Fraction(m, 2, 1, 0x8000);
    EXPECT_EQ(m[2][1], 2.5f);

    // Negative values keep their two's-complement halves: -0.75 is 0xFFFF:0x4000.
    m[0][3] = -0.75f;
    FixedMatrix::modifyMatrix4x4Integer(m, 0, 3, 3);
    EXPECT_EQ(m[0][3], 3.25f);
    m[0][3] = -0.75f;
    FixedMatrix::modifyMatrix4x4Fraction(m, 0, 3, 0xC000);
    EXPECT_EQ(m[0][3], -0.25f);
    EXPECT_EQ(m[0][0], 1.0f);
}

} // namespace
