// Packing between float colours and the console's 16-bit framebuffer pixels
// (5 bits each of red, green and blue at bits 11, 6 and 1; coverage/alpha at bit 0).
#ifndef FORMATS_HLSLI
#define FORMATS_HLSLI

float4 RGBA16ToFloat4(uint value) {
    uint r = (value >> 11u) & 31u;
    uint g = (value >> 6u) & 31u;
    uint b = (value >> 1u) & 31u;
    // 5 to 8 bits by repeating the top bits, as the video interface does.
    return float4(float((r << 3u) | (r >> 2u)) / 255.0,
                  float((g << 3u) | (g >> 2u)) / 255.0,
                  float((b << 3u) | (b >> 2u)) / 255.0,
                  (value & 1u) != 0u ? 1.0 : 0.0);
}

uint Float4ToRGBA16(float4 color, uint dither, bool hdr) {
    uint3 c = uint3(round(clamp(color.rgb * 255.0, 0.0, 255.0)));
    c = min(c + dither, uint3(255u, 255u, 255u)) >> 3u;
    // Coverage lives in the low bits of a 16-bit-per-channel target's alpha, else of an 8-bit one.
    uint coverage = uint(round(saturate(color.a) * (hdr ? 65535.0 : 255.0)));
    uint alpha = ((coverage & 7u) >> 2u) & 1u;
    return (c.r << 11u) | (c.g << 6u) | (c.b << 1u) | alpha;
}

static const uint kMagicSquare[16] = {0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u};
static const uint kBayer[16] = {0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u};

uint DitherPatternValue(uint pattern, uint2 position, uint noise) {
    uint index = (position.y & 3u) * 4u + (position.x & 3u);
    if (pattern == 0u) return kMagicSquare[index];
    if (pattern == 1u) return kBayer[index];
    if (pattern == 2u) return noise & 7u;
    return 0u;
}

#endif
