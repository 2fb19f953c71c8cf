#pragma once

// A raw TMEM image laid out by hand as the console's loads leave it, and the texels that tiles of
// every format read from it, each worked from the bytes beside it. The texel-format tests check
// the CPU decoders against the table and the raster tests draw it.

#include "re64/passes/texel_formats.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tmem_texels {

struct Row {
    const char* name;
    RE64::TexelFormats::TMEMTile tile; // fmt, siz, stride, address, palette
    uint32_t tlutMode;                 // other-mode high bits 14-15, shifted down
    int x, y;
    std::array<int, 4> expected;
};

inline std::vector<uint8_t> image() {
    std::vector<uint8_t> tmem(RE64::TexelFormats::TMEMBytes, 0);
    auto put = [&](uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            tmem[address++] = b;
        }
    };
    put(0x000, {0x00, 0x3F});             // RGBA16 blue
    put(0x002, {0xF8, 0x01});             // RGBA16 red
    put(0x00E, {0xFF, 0xFF});             // RGBA16 white
    put(0x012, {0x00, 0x3F});             // where an unswapped odd row would read
    put(0x016, {0x07, 0xC1});             // RGBA16 green
    put(0x104, {0x12, 0x34});             // RGBA32 red, green
    put(0x904, {0x56, 0x78});             // its blue, alpha
    put(0x108, {0x01, 0x02});             // where an unswapped odd row would read
    put(0x908, {0x03, 0x04});
    put(0x10C, {0x9A, 0xBC});             // RGBA32 odd row
    put(0x90C, {0xDE, 0xF0});
    put(0x201, {0x5B});                   // IA4 pair
    put(0x281, {0xC3});                   // IA8
    put(0x302, {0x80, 0x40});             // IA16
    put(0x380, {0x7E});                   // I4 pair
    put(0x402, {0x99, 0x39});             // I8
    put(0x480, {0x52});                   // CI4 pair
    put(0x500, {0x81});                   // CI8
    put(0x080, {0x05});                   // CI8 read from 0x880 in palette mode
    put(0x880, {0x06});                   // what 0x880 itself holds (palette entry 16)
    put(0x990, {0x07, 0xFF, 0x07, 0xFF}); // palette entry 50 (two of its four copies)
    put(0x9A8, {0xF8, 0x3F});             // palette entry 53
    put(0xC08, {0x60, 0xA0});             // palette entry 0x81
    put(0x828, {0xF8, 0x01});             // palette entry 5
    return tmem;
}

// Formats: fmt RGBA 0, CI 2, IA 3, I 4; siz 0 (4-bit) to 3 (32-bit). RGBA 5-5-5-1 widens a channel
// c to (c << 3) | (c >> 2); IA4 is I3 A1 with I widened as (i << 5) | (i << 2) | (i >> 1); 4-bit
// fields widen by x 17.
inline const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"RGBA16 (1, 0): bytes 2, 3 = 0xF801: red 31, alpha 1", {0, 2, 16, 0x000, 0}, 0, 1, 0, {255, 0, 0, 255}},
        {"RGBA16 odd row (1, 1): 16 + 2 = 18, XOR 4 = 22: 0x07C1, green 31", {0, 2, 16, 0x000, 0}, 0, 1, 1,
         {0, 255, 0, 255}},
        {"RGBA16 wraps: 0xFF8 + 4 x 2 = 0x1000 reads 0: 0x003F, blue 31", {0, 2, 8, 0xFF8, 0}, 0, 4, 0,
         {0, 0, 255, 255}},
        {"RGBA16 x = -1 from 0x10 reads 0x0E: 0xFFFF", {0, 2, 16, 0x010, 0}, 0, -1, 0, {255, 255, 255, 255}},
        {"RGBA32 (2, 0): red, green at 0x104, blue, alpha at 0x904", {0, 3, 8, 0x100, 0}, 0, 2, 0, {0x12, 0x34, 0x56, 0x78}},
        {"RGBA32 odd row (0, 1): 0x108 XOR 4 = 0x10C and 0x90C", {0, 3, 8, 0x100, 0}, 0, 0, 1, {0x9A, 0xBC, 0xDE, 0xF0}},
        {"RGBA32 at 0x900 stays in the lower half: 0x104 and 0x904", {0, 3, 8, 0x900, 0}, 0, 2, 0, {0x12, 0x34, 0x56, 0x78}},
        {"IA4 (2, 0): high nibble of 0x201, 0x5 = I 2, A 1: I = 64 + 8 + 1", {3, 0, 8, 0x200, 0}, 0, 2, 0,
         {73, 73, 73, 255}},
        {"IA4 (3, 0): low nibble 0xB = I 5, A 1: I = 160 + 20 + 2", {3, 0, 8, 0x200, 0}, 0, 3, 0, {182, 182, 182, 255}},
        {"IA8 (1, 0): 0xC3 = I 12 x 17, A 3 x 17", {3, 1, 8, 0x280, 0}, 0, 1, 0, {204, 204, 204, 51}},
        {"IA16 (1, 0): 0x8040", {3, 2, 8, 0x300, 0}, 0, 1, 0, {128, 128, 128, 64}},
        {"I4 (0, 0): high nibble of 0x7E, 7 x 17", {4, 0, 8, 0x380, 0}, 0, 0, 0, {119, 119, 119, 119}},
        {"I4 (1, 0): low nibble 14 x 17", {4, 0, 8, 0x380, 0}, 0, 1, 0, {238, 238, 238, 238}},
        {"I8 (2, 0): 0x99", {4, 1, 8, 0x400, 0}, 0, 2, 0, {153, 153, 153, 153}},
        {"I8 under palette mode reads as I8", {4, 1, 8, 0x400, 0}, 2, 2, 0, {153, 153, 153, 153}},
        {"CI4 (1, 0) palette 3, RGBA entries: index 3 x 16 + 2 = 50 at 0x800 + 50 x 8 = 0x990: 0x07FF",
         {2, 0, 8, 0x480, 3}, 2, 1, 0, {0, 255, 255, 255}},
        {"CI4 (0, 0) palette 3: index 53 at 0x9A8: 0xF83F", {2, 0, 8, 0x480, 3}, 2, 0, 0, {255, 0, 255, 255}},
        {"CI4 (1, 0) without a palette: index 2 as intensity, 2 x 17", {2, 0, 8, 0x480, 3}, 0, 1, 0, {34, 34, 34, 34}},
        {"CI8 (0, 0), IA entries: index 0x81 at 0xC08: I 0x60, A 0xA0", {2, 1, 8, 0x500, 0}, 3, 0, 0,
         {96, 96, 96, 160}},
        {"CI8 (0, 0) without a palette: index 0x81 as intensity", {2, 1, 8, 0x500, 0}, 0, 0, 0, {129, 129, 129, 129}},
        {"CI8 under mode 1 (bit 14 alone: off): index as intensity", {2, 1, 8, 0x500, 0}, 1, 0, 0, {129, 129, 129, 129}},
        {"CI8 at 0x880 in palette mode reads 0x080: index 5 at 0x828: 0xF801", {2, 1, 8, 0x880, 0}, 2, 0, 0,
         {255, 0, 0, 255}},
    };
    return table;
}

} // namespace tmem_texels
