#include "re64/passes/texel_formats.hpp"

#include <algorithm>

// Raw TMEM, in the order and arithmetic of texel_formats.glsl.

namespace RE64::TexelFormats {

uint32_t tmemTexelAddress(uint32_t address, uint32_t stride, uint32_t siz, int32_t x, int32_t y, bool lowerHalf) {
    // Arithmetic shifts on two's complement, wrapping like the shader's 32-bit integers.
    const int32_t offset = siz >= 3 ? int32_t(uint32_t(x) * 2) : int32_t(uint32_t(x) << siz) >> 1;
    const uint32_t a = (address + uint32_t(y) * stride + uint32_t(offset)) ^ ((uint32_t(y) & 1) << 2);
    return a & (lowerHalf ? 0x7FFu : 0xFFFu);
}

uint32_t tmemJoinTexel(uint32_t siz, int32_t x, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
    if (siz == 0) {
        return (x & 1) == 0 ? (b0 >> 4) & 15 : b0 & 15;
    }
    if (siz == 1) {
        return b0 & 0xFF;
    }
    if (siz == 2) {
        return ((b0 & 0xFF) << 8) | (b1 & 0xFF);
    }
    return ((b0 & 0xFF) << 24) | ((b1 & 0xFF) << 16) | ((b2 & 0xFF) << 8) | (b3 & 0xFF);
}

bool tmemUsesPalette(uint32_t fmt, uint32_t siz, uint32_t tlutMode) {
    return fmt == 2 && siz <= 1 && (tlutMode & 2) != 0;
}

uint32_t tmemPaletteAddress(uint32_t value, uint32_t siz, uint32_t palette) {
    const uint32_t index = siz == 0 ? ((palette & 15) << 4) | (value & 15) : value & 0xFF;
    return 0x800 + (index << 3);
}

Color decodeTMEMTexel(uint32_t value, uint32_t siz, uint32_t fmt, uint32_t tlutMode, uint32_t entry) {
    return tmemUsesPalette(fmt, siz, tlutMode) ? decodePaletteEntry(entry, tlutMode & 1)
                                               : decodeTexel(value, siz, fmt == 2 ? 4 : fmt);
}

Color readTMEMTexel(const uint8_t* tmem, size_t size, const TMEMTile& tile, uint32_t tlutMode, int32_t x, int32_t y) {
    auto byte = [&](uint32_t address) -> uint32_t {
        return size == 0 ? 0 : tmem[std::min<size_t>(address & 0xFFF, size - 1)];
    };
    const uint32_t siz = std::min(tile.siz, 3u);
    const bool lowerHalf = siz == 3 || (tlutMode & 2) != 0;
    const uint32_t a = tmemTexelAddress(tile.address, tile.stride, siz, x, y, lowerHalf);
    const uint32_t b0 = byte(a);
    const uint32_t b1 = siz >= 2 ? byte(a | 1) : 0;
    const uint32_t b2 = siz == 3 ? byte(a | 0x800) : 0;
    const uint32_t b3 = siz == 3 ? byte(a | 0x801) : 0;
    const uint32_t value = tmemJoinTexel(siz, x, b0, b1, b2, b3);
    uint32_t entry = 0;
    if (tmemUsesPalette(tile.fmt, siz, tlutMode)) {
        const uint32_t p = tmemPaletteAddress(value, siz, tile.palette);
        entry = (byte(p) << 8) | byte(p | 1);
    }
    return decodeTMEMTexel(value, siz, tile.fmt, tlutMode, entry);
}

} // namespace RE64::TexelFormats
