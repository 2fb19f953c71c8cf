#pragma once

// Raw RDP triangle commands built from named coefficients, laid out as the rasteriser reads them:
// the edge words, then the shade, texture and depth blocks that the command's id asks for. Values
// are s15.16 fixed point except the y coordinates (quarter pixels) and depth (full 32-bit words).

#include "re64/gbi/display_list.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace re64_test {

constexpr int32_t fixed(double value) { return int32_t(value * 65536.0); }

struct Coefficient {
    int32_t value = 0;
    int32_t dx = 0;
    int32_t de = 0;
    int32_t dy = 0;
};

struct TriangleSpec {
    uint32_t id = 0x08; // 0x08..0x0F: bit 2 shade, bit 1 texture, bit 0 depth
    bool leftMajor = false;
    uint8_t levels = 0;
    uint8_t tile = 0;
    int16_t yl = 0;
    int16_t ym = 0;
    int16_t yh = 0;
    int32_t xl = 0;
    int32_t dxldy = 0;
    int32_t xh = 0;
    int32_t dxhdy = 0;
    int32_t xm = 0;
    int32_t dxmdy = 0;
    std::array<Coefficient, 4> shade{}; // r, g, b, a
    std::array<Coefficient, 3> texture{}; // s, t, w
    Coefficient depth;
};

inline std::vector<uint32_t> triangleWords(const TriangleSpec& t) {
    std::vector<uint32_t> w = {
        t.id << 24 | uint32_t(t.leftMajor) << 23 | uint32_t(t.levels & 7) << 19 | uint32_t(t.tile & 7) << 16 |
            uint16_t(t.yl),
        uint32_t(uint16_t(t.ym)) << 16 | uint16_t(t.yh),
        uint32_t(t.xl), uint32_t(t.dxldy), uint32_t(t.xh), uint32_t(t.dxhdy), uint32_t(t.xm), uint32_t(t.dxmdy)};
    // A block of two values per word: integer halves in words 0..3 and 8..11, fraction halves four
    // words later; the first value of a pair in the upper half.
    const auto splitBlock = [&w](const std::array<std::array<int32_t, 2>, 8>& pairs) {
        std::array<uint32_t, 16> block{};
        const uint32_t integerWords[8] = {0, 1, 2, 3, 8, 9, 10, 11};
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t a = uint32_t(pairs[i][0]);
            const uint32_t b = uint32_t(pairs[i][1]);
            block[integerWords[i]] = (a & 0xFFFF0000u) | (b >> 16);
            block[integerWords[i] + 4] = (a << 16) | (b & 0xFFFFu);
        }
        w.insert(w.end(), block.begin(), block.end());
    };
    if ((t.id & 4) != 0) {
        const auto& [r, g, b, a] = t.shade;
        splitBlock({{{r.value, g.value}, {b.value, a.value}, {r.dx, g.dx}, {b.dx, a.dx}, {r.de, g.de}, {b.de, a.de},
                     {r.dy, g.dy}, {b.dy, a.dy}}});
    }
    if ((t.id & 2) != 0) {
        const auto& [s, tt, ww] = t.texture;
        splitBlock({{{s.value, tt.value}, {ww.value, 0}, {s.dx, tt.dx}, {ww.dx, 0}, {s.de, tt.de}, {ww.de, 0},
                     {s.dy, tt.dy}, {ww.dy, 0}}});
    }
    if ((t.id & 1) != 0) {
        w.insert(w.end(), {uint32_t(t.depth.value), uint32_t(t.depth.dx), uint32_t(t.depth.de), uint32_t(t.depth.dy)});
    }
    return w;
}

inline std::vector<RE64::DisplayList> triangleRecords(const TriangleSpec& t) {
    const std::vector<uint32_t> words = triangleWords(t);
    std::vector<RE64::DisplayList> records(words.size() / 2);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].w0 = words[2 * i];
        records[i].w1 = words[2 * i + 1];
    }
    return records;
}

// The triangle most tests start from: YH 10, YM 15, YL 20; the major edge from x 100 at y 10 with
// half a pixel per line; XL 130. Its vertices: (100, 10), (105, 20), (130, 15); the third lies 27.5
// pixels right of the major edge.
inline TriangleSpec baseTriangle(uint32_t id) {
    TriangleSpec t;
    t.id = id;
    t.yh = 40;
    t.ym = 60;
    t.yl = 80;
    t.xh = fixed(100.0);
    t.dxhdy = fixed(0.5);
    t.xl = fixed(130.0);
    // Never read; set so that a decoder reading them would be caught.
    t.dxldy = fixed(-7.0);
    t.xm = fixed(-300.0);
    t.dxmdy = fixed(9.0);
    t.leftMajor = true;
    return t;
}

} // namespace re64_test
