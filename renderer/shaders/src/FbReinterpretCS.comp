#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// A tile copy's pixels read back as the bytes the console would hold, then read as another texel
// format (see REINTERPRET_MODEL.md beside this file). Each destination texel gathers the source
// pixels whose bytes it covers, encodes each with the native encoder and the dither it was
// written with, and decodes the joined bits in the destination format.
#include "texel_formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    layout(offset = 0) uvec2 resolution;
    layout(offset = 8) float sampleScale;
    layout(offset = 12) uint srcSiz;
    layout(offset = 16) uint srcFmt;
    layout(offset = 20) uint dstSiz;
    layout(offset = 24) uint dstFmt;
    layout(offset = 28) uint tlutFormat;
    layout(offset = 32) uint ditherPattern;
    layout(offset = 36) uint ditherRandomSeed;
    layout(offset = 40) ivec2 ditherOffset;
    layout(offset = 48) uint usesHDR;
    layout(offset = 52) uint palette;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
// The palette: all of TMEM, one byte a texel, or the one-entry placeholder.
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
// A tile copy's texture, in the render-target colour format: 8-bit channels, or with HDR defined
// 16-bit ones, written without a declared format (FbReinterpretHDRCS).
#ifdef HDR
layout(set = 0, binding = 3) uniform writeonly image2D gOutput;
#else
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D gOutput;
#endif

// The palette entry an index reads: from TMEM, the big-endian pair at its entry's address, as the
// texture decoder reads it; the placeholder's one entry for any index.
uint paletteEntry(uint value, uint siz) {
    int size = textureSize(gInputTLUT, 0);
    if (size <= 1) {
        return texelFetch(gInputTLUT, 0, 0).r;
    }
    uint p = tmemPaletteAddress(value, siz, gConstants.palette);
    int last = size - 1;
    uint high = texelFetch(gInputTLUT, min(int(p & 0xFFFu), last), 0).r & 0xFFu;
    uint low = texelFetch(gInputTLUT, min(int((p | 1u) & 0xFFFu), last), 0).r & 0xFFu;
    return (high << 8u) | low;
}

// Source pixel `s` (tile copy coordinates) as its native element, unswapped. Coordinates past the
// copy read its last column or row.
uint encodeSource(ivec2 s, ivec2 sourceSize) {
    ivec2 c = clamp(s, ivec2(0), sourceSize - 1);
    ivec2 framebufferPixel = c + gConstants.ditherOffset;
    uvec2 p = uvec2(max(framebufferPixel, ivec2(0)));
    uint index = uint(c.y) * uint(sourceSize.x) + uint(c.x);
    // The noise mix is costly; only the noise pattern reads it.
    uint noiseSeed = gConstants.ditherPattern == 2u ? nativeNoiseSeed(gConstants.ditherRandomSeed, index) : 0u;
    uint dither = ditherValue(gConstants.ditherPattern, p, noiseSeed);
    vec4 color = texelFetch(gInputColor, c, 0);
    return encodeNativeColor(color, gConstants.srcSiz, gConstants.srcFmt, p.x, dither, gConstants.usesHDR != 0u);
}

void main() {
    uvec2 d = gl_GlobalInvocationID.xy;
    ivec2 outputSize = imageSize(gOutput);
    if (d.x >= gConstants.resolution.x || d.y >= gConstants.resolution.y || int(d.x) >= outputSize.x ||
        int(d.y) >= outputSize.y) {
        return;
    }
    ivec2 sourceSize = textureSize(gInputColor, 0);
    uint srcSiz = min(gConstants.srcSiz, 3u);
    uint dstSiz = min(gConstants.dstSiz, 3u);
    uint dstBits = 4u << dstSiz;
    // The ratio comes from the sizes themselves (the host's sampleScale is the same number), so
    // a mismatched constant cannot steer a read.
    uint value = 0u;
    if (dstSiz >= srcSiz) {
        // Console order: the first pixel holds the most significant bits.
        uint count = 1u << (dstSiz - srcSiz);
        uint srcBits = 4u << srcSiz;
        uint srcMask = srcBits == 32u ? 0xFFFFFFFFu : ((1u << srcBits) - 1u);
        for (uint i = 0u; i < count; i++) {
            ivec2 s = ivec2(int(d.x * count + i), int(d.y));
            value = (count == 1u ? 0u : (value << srcBits)) | (encodeSource(s, sourceSize) & srcMask);
        }
    } else {
        uint parts = 1u << (srcSiz - dstSiz);
        uint part = d.x % parts;
        uint element = encodeSource(ivec2(int(d.x / parts), int(d.y)), sourceSize);
        value = (element >> ((parts - 1u - part) * dstBits)) & ((1u << dstBits) - 1u);
    }

    vec4 color;
    if (gConstants.dstFmt == 2u && dstSiz <= 1u) {
        // A palette index: with no palette format the index itself, widened like an intensity.
        if (gConstants.tlutFormat == 0u) {
            color = decodeTexel(value, dstSiz, 4u);
        } else {
            color = decodePaletteEntry(paletteEntry(value, dstSiz), gConstants.tlutFormat - 1u);
        }
    } else {
        color = decodeTexel(value, dstSiz, gConstants.dstFmt);
    }
    imageStore(gOutput, ivec2(d), color);
}
