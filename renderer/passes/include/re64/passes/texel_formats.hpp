#pragma once

// The console's native texel encodings on the CPU, step for step as the shaders' shared
// texel_formats.glsl computes them (single-precision floats, rounding half to even), so tests and
// CPU-side readers agree with the GPU passes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace RE64::TexelFormats {

using Color = std::array<float, 4>;

// 8-bit elements unchanged, 16-bit with their bytes exchanged, 32-bit with their bytes reversed.
uint32_t swapNativeElement(uint32_t value, uint32_t siz);

// 18-bit depth (low 18 bits read) to the 16-bit exponent/mantissa code, slope bits 0.
uint32_t encodeDepth18(uint32_t z);
// Depth clamped to 0..1, scaled to 18 bits and rounded half to even, then encoded.
uint32_t encodeDepth(float depth);
float decodeDepth16(uint32_t value);

Color decodeRGBA5551(uint32_t value);
uint32_t encodeRGBA5551(const Color& color, uint32_t dither, bool usesHDR);
Color decodeRGBA8888(uint32_t value);
uint32_t encodeRGBA8888(const Color& color);

// A swapped native colour element as the GPU holds it; (0, 0, 0, 0) where no conversion exists.
Color decodeNativeColor(uint32_t value, uint32_t siz, uint32_t fmt);
// A GPU colour as a native element (not yet swapped); 0 where no conversion exists.
uint32_t encodeNativeColor(const Color& color, uint32_t siz, uint32_t fmt, uint32_t column, uint32_t dither,
                           bool usesHDR);

extern const std::array<uint32_t, 16> DitherPatternMagicSquare;
extern const std::array<uint32_t, 16> DitherPatternBayer;
// 16 TEA rounds over (seed, pixel index) with the effects shader's key words.
uint32_t nativeNoiseSeed(uint32_t seed, uint32_t index);
// Dither value of pattern 0 (magic square), 1 (Bayer), 2 (noise) at a pixel; 0 otherwise.
uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t noiseSeed);

// Narrow channels widened to 0..1 by repeating their bits down the byte: 3 bits as
// (c << 5) | (c << 2) | (c >> 1), 4 bits as c x 17, 5 bits as (c << 3) | (c >> 2).
float widenChannel3(uint32_t c);
float widenChannel4(uint32_t c);
float widenChannel5(uint32_t c);
// Intensity-alpha texels as (I, I, I, A): siz 0 is I3 A1, siz 1 I4 A4, any other I8 A8 (the
// intensity in the high bits).
Color decodeIA(uint32_t value, uint32_t siz);
// A palette entry: RGBA 5-5-5-1 for palette format 0, IA 8-8 for format 1.
Color decodePaletteEntry(uint32_t entry, uint32_t paletteFormat);
// A texel of `siz` and format `fmt` (RGBA 0, YUV 1, CI 2, IA 3, I 4) in the low (4 << siz) bits of
// `value`, colour-indexed texels read without their palette: IA by its size; 4- and 8-bit texels of
// the other formats as intensity; 16-bit I as IA 8-8, other 16-bit ones as RGBA 5-5-5-1; 32-bit as
// RGBA 8-8-8-8.
Color decodeTexel(uint32_t value, uint32_t siz, uint32_t fmt);

// Raw TMEM, as texel_formats.glsl reads it.

inline constexpr uint32_t TMEMBytes = 4096;

// Byte address of texel (x, y)'s first byte in TMEM: 32-bit texels count their 16-bit half per
// bank, odd rows XOR 4; within the lower 2 KiB when `lowerHalf` (32-bit texels, palette mode).
uint32_t tmemTexelAddress(uint32_t address, uint32_t stride, uint32_t siz, int32_t x, int32_t y, bool lowerHalf);
// The texel from its bytes: b0, b1 at its address, b2, b3 at the same in the upper half (32-bit).
uint32_t tmemJoinTexel(uint32_t siz, int32_t x, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3);
// Palette mode is other-mode high bits 14-15 shifted down: bit 1 on, bit 0 IA entries.
bool tmemUsesPalette(uint32_t fmt, uint32_t siz, uint32_t tlutMode);
uint32_t tmemPaletteAddress(uint32_t value, uint32_t siz, uint32_t palette);
Color decodeTMEMTexel(uint32_t value, uint32_t siz, uint32_t fmt, uint32_t tlutMode, uint32_t entry);

// The tile fields a raw-TMEM read uses (interop::RDPTile's).
struct TMEMTile {
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t stride = 0;  // bytes per row
    uint32_t address = 0; // byte address
    uint32_t palette = 0;
};
// Texel (x, y) of `tile` read from `tmem` as the raster pixel stage reads a raw-TMEM texture. The
// GPU's raw-TMEM textures always hold 4096 bytes; here an address past a shorter `size` reads the
// last byte.
Color readTMEMTexel(const uint8_t* tmem, size_t size, const TMEMTile& tile, uint32_t tlutMode, int32_t x, int32_t y);

} // namespace RE64::TexelFormats
