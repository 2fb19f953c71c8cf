#pragma once

// Console-order records written into the shared guest image: fixed-point and float matrices,
// viewports, lights and vertices, laid out as the game's display lists hold them.

#include "rdp_fixture.hpp"

#include "re64/common/math.hpp"

#include <cstdint>
#include <cstring>

namespace re64_test {

// The 16 integer halves row by row, then the 16 fraction halves. Elements are taken in 16.16.
inline void storeFixedMatrix(uint32_t address, const RE64::float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int32_t fixed = static_cast<int32_t>(m[r][c] * 65536.0f);
            const uint32_t k = static_cast<uint32_t>(4 * r + c);
            sharedImage().storeHalf(address + 2 * k, static_cast<uint16_t>(static_cast<uint32_t>(fixed) >> 16));
            sharedImage().storeHalf(address + 32 + 2 * k, static_cast<uint16_t>(fixed & 0xFFFF));
        }
    }
}

inline void storeFloatMatrix(uint32_t address, const RE64::float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint32_t bits;
            const float value = m[r][c];
            std::memcpy(&bits, &value, sizeof(bits));
            sharedImage().storeWord(address + static_cast<uint32_t>(16 * r + 4 * c), bits);
        }
    }
}

// Scale x, y, z, pad, translate x, y, z, pad.
inline void storeViewport(uint32_t address, const int16_t (&values)[8]) {
    for (uint32_t i = 0; i < 8; ++i) {
        sharedImage().storeHalf(address + 2 * i, static_cast<uint16_t>(values[i]));
    }
}

// Colour, copy of the colour, then the direction bytes at 8..10.
inline void storeLight(uint32_t address, uint32_t color, int8_t x, int8_t y, int8_t z) {
    sharedImage().storeWord(address, color);
    sharedImage().storeWord(address + 4, color);
    sharedImage().storeWord(address + 8, 0);
    sharedImage().storeWord(address + 12, 0);
    sharedImage().storeByte(address + 8, static_cast<uint8_t>(x));
    sharedImage().storeByte(address + 9, static_cast<uint8_t>(y));
    sharedImage().storeByte(address + 10, static_cast<uint8_t>(z));
}

// The standard 16-byte vertex: position, flag 0, texture coordinate in S10.5, colour (or normal).
struct Vertex16 {
    int16_t x, y, z, s, t;
    uint32_t color;
};

inline void storeVertex16(uint32_t address, const Vertex16& v) {
    sharedImage().storeHalf(address + 0, static_cast<uint16_t>(v.x));
    sharedImage().storeHalf(address + 2, static_cast<uint16_t>(v.y));
    sharedImage().storeHalf(address + 4, static_cast<uint16_t>(v.z));
    sharedImage().storeHalf(address + 6, 0);
    sharedImage().storeHalf(address + 8, static_cast<uint16_t>(v.s));
    sharedImage().storeHalf(address + 10, static_cast<uint16_t>(v.t));
    sharedImage().storeWord(address + 12, v.color);
}

} // namespace re64_test
