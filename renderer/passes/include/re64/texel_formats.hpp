#pragma once

// The console's native texel encodings on the CPU, step for step as the shaders' shared
// texel_formats.glsl computes them (single-precision floats, rounding half to even), so tests and
// CPU-side readers agree with the GPU passes.

#include <array>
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

} // namespace RE64::TexelFormats
