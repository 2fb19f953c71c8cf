#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Decodes one TMEM load into RGBA8 texels, each read exactly as the raster shaders read a raw-TMEM
// tile (texel_formats.glsl), so a decoded texture and the raw read of the same load agree. One
// invocation per texel, 8 x 8 a group.
//
// Nothing in the constants can move a read or a write out of bounds: TMEM addresses are masked to
// its 4096 bytes (and held inside the bound texture), texels outside `Resolution` or the output
// image are not written, and a size above 32 bits reads as 32 bits.

#include "texel_formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    layout(offset = 0) uvec2 Resolution;
    layout(offset = 8) uint fmt;
    layout(offset = 12) uint siz;
    layout(offset = 16) uint address; // bytes
    layout(offset = 20) uint stride;  // bytes a row
    layout(offset = 24) uint tlut;    // other-mode high word's palette bits, 0x8000 or 0xC000 when on
    layout(offset = 28) uint palette;
} gConstants;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D RGBA32;

uint tmemByte(uint address) {
    uint last = uint(max(textureSize(TMEM, 0), 1)) - 1u;
    return texelFetch(TMEM, int(min(address & 0xFFFu, last)), 0).r & 0xFFu;
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(texel, gConstants.Resolution)) || any(greaterThanEqual(texel, uvec2(imageSize(RGBA32))))) {
        return;
    }
    int x = int(texel.x);
    int y = int(texel.y);
    uint siz = min(gConstants.siz, 3u);
    uint tlutMode = (gConstants.tlut >> 14u) & 3u;
    uint a = tmemTexelAddress(gConstants.address, gConstants.stride, siz, x, y, siz == 3u || (tlutMode & 2u) != 0u);
    uint b1 = siz >= 2u ? tmemByte(a | 1u) : 0u;
    uint b2 = siz == 3u ? tmemByte(a | 0x800u) : 0u;
    uint b3 = siz == 3u ? tmemByte(a | 0x801u) : 0u;
    uint value = tmemJoinTexel(siz, x, tmemByte(a), b1, b2, b3);
    uint entry = 0u;
    if (tmemUsesPalette(gConstants.fmt, siz, tlutMode)) {
        uint p = tmemPaletteAddress(value, siz, gConstants.palette);
        entry = (tmemByte(p) << 8u) | tmemByte(p | 1u);
    }
    imageStore(RGBA32, ivec2(texel), decodeTMEMTexel(value, siz, gConstants.fmt, tlutMode, entry));
}
