// Texel sampling of the raster pixel stage: a draw tile's coordinate, the RDP's clamp, mirror and
// mask on each axis, the tile copy's texel shift and mask, and the point, bilinear and three-point
// filters, or the immutable native samplers where the tile's addressing is one a GPU sampler
// reproduces; texels of colour textures or of raw TMEM decoded by the tile's format; mip levels of
// replacements. Include after raster_params.glsl. The rules are in RASTER_MODEL.md ("Texels").
#include "texel_formats.glsl"

// RDPTile words: fmt 0, siz 1, stride 2, address 3, palette 4, masks 5, maskt 6, shifts 7, shiftt 8, uls 9, ult 10, lrs 11, lrt 12, cms 13,
// cmt 14, nativeSampler 15. GPUTile words: ulScale 0, tcScale 2, texelShift 4, texelMask 6,
// textureIndex 8, textureDimensions 9 (level count 11), flags 12, originalAlphaTextureIndex 13.
float tileFloat(uint word) {
    return uintBitsToFloat(RDPTiles[word]);
}
vec2 gpuTileVec2(uint word) {
    return vec2(uintBitsToFloat(GPUTiles[word]), uintBitsToFloat(GPUTiles[word + 1u]));
}

// One axis in the sampled texture's texels. The RDP clamps to the tile's extent first, then
// mirrors every other period of the mask and keeps the coordinate within the period. `scale` is
// the sampled texture's size over the native one, so a replacement repeats over its own texels.
int addressAxis(int i, uint maskSize, uint mode, float extent, float scale) {
    if ((mode & 2u) != 0u) {
        int last = max(int(floor((floor(max(extent, 0.0)) + 1.0) * scale)) - 1, 0);
        i = clamp(i, 0, last);
    }
    if (maskSize != 0u) {
        // A mask past ten bits is not one the RDP holds: it reads as ten.
        int period = max(int(round(float(min(maskSize, 1024u)) * scale)), 1);
        // Floor division on non-negative operands only: GLSL leaves / and % of negatives open.
        int turns = i >= 0 ? i / period : -((period - 1 - i) / period);
        int wrapped = i - turns * period;
        if ((mode & 1u) != 0u && (turns & 1) != 0) {
            wrapped = period - 1 - wrapped;
        }
        i = wrapped;
    }
    return i;
}

// The S axis of a tile: its mask, mode and extent.
int addressS(uint rdp, int i, float scale) {
    return addressAxis(i, RDPTiles[rdp + 5u], RDPTiles[rdp + 13u], (tileFloat(rdp + 11u) - tileFloat(rdp + 9u)) * 0.25, scale);
}

// The immutable sampler of a native selector (1 + 3 x S + T; 0 wrap, 1 mirror, 2 clamp), linear
// or nearest.
vec4 sampleNative(uint index, uint selector, bool linear, vec2 uv) {
    // Zero gradients: the base level under the magnification filter, with no anisotropic footprint.
    vec2 zero = vec2(0.0);
    vec4 value = vec4(0.0);
    switch (selector) {
    case 1u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearWrapWrapSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestWrapWrapSampler), uv, zero, zero); break;
    case 2u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearWrapMirrorSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestWrapMirrorSampler), uv, zero, zero); break;
    case 3u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearWrapClampSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestWrapClampSampler), uv, zero, zero); break;
    case 4u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearMirrorWrapSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestMirrorWrapSampler), uv, zero, zero); break;
    case 5u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearMirrorMirrorSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestMirrorMirrorSampler), uv, zero, zero); break;
    case 6u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearMirrorClampSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestMirrorClampSampler), uv, zero, zero); break;
    case 7u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearClampWrapSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestClampWrapSampler), uv, zero, zero); break;
    case 8u: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearClampMirrorSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestClampMirrorSampler), uv, zero, zero); break;
    default: value = linear ? textureGrad(sampler2D(gTextures[index], gLinearClampClampSampler), uv, zero, zero) : textureGrad(sampler2D(gTextures[index], gNearestClampClampSampler), uv, zero, zero); break;
    }
    return value;
}

// The addressed texel coordinate of whole coordinate i: the tile's addressing on each axis, the
// column kept in `cell` (an atlas replacement's cell, else anything), then the tile copy's shift
// and mask, which pick the copy's texel.
ivec2 tileCoordinate(uint rdp, uint gpu, ivec2 i, vec2 scale, ivec2 cell) {
    i = ivec2(clamp(addressS(rdp, i.x, scale.x), cell.x, cell.y),
              addressAxis(i.y, RDPTiles[rdp + 6u], RDPTiles[rdp + 14u], (tileFloat(rdp + 12u) - tileFloat(rdp + 10u)) * 0.25, scale.y));
    ivec2 shift = ivec2(min(GPUTiles[gpu + 4u], 31u), min(GPUTiles[gpu + 5u], 31u));
    return ivec2((i.x >> shift.x) & int(GPUTiles[gpu + 6u]), (i.y >> shift.y) & int(GPUTiles[gpu + 7u]));
}

// Texture filter (other-mode high bits 12-13): 0 point, else filtered; render flag 4 asks for true
// bilinear, else the RDP's three-point filter. Copy mode always points.
const uint FilterPoint = 0u;
const uint FilterBilinear = 1u;
const uint FilterThreePoint = 2u;
uint textureFilter() {
    uint mode = FilterPoint;
    if (cycleType() != CycleCopy && bitsOf(paramOmH(), 12u, 2u) != 0u) {
        mode = bitsOf(paramFlags(), 4u, 1u) != 0u ? FilterBilinear : FilterThreePoint;
    }
    return mode;
}

// The weights of the four texels around floor(st), T00, T10, T01 and T11, at fraction f: point
// takes T00 alone; bilinear blends all four; the three-point filter takes the triangle of T00 when
// fs + ft < 1 (T00 + fs (T10 - T00) + ft (T01 - T00)), else that of T11.
vec4 filterWeights(vec2 f, uint filterMode) {
    vec4 w = vec4(1.0, 0.0, 0.0, 0.0);
    if (filterMode == FilterBilinear) {
        w = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
    } else if (filterMode == FilterThreePoint) {
        w = f.x + f.y < 1.0 ? vec4(1.0 - f.x - f.y, f.x, f.y, 0.0) : vec4(0.0, 1.0 - f.y, 1.0 - f.x, f.x + f.y - 1.0);
    }
    return w;
}

// The weighted texels rounded to the nearest 8-bit value.
ivec4 roundTexel(vec4 value) {
    return ivec4(clamp(floor(value + 0.5), 0.0, 255.0));
}

// One texel of a colour texture's mip `level` of `size` texels: the texture's edges bound what is
// read.
vec4 textureTexel(uint index, uint rdp, uint gpu, ivec2 i, vec2 scale, ivec2 size, ivec2 cell, int level) {
    ivec2 at = clamp(tileCoordinate(rdp, gpu, i, scale, cell), ivec2(0), size - 1);
    return vec4(toByte4(texelFetch(gTextures[index], at, level)));
}

// The shader's own point or filtered texel of colour texture `index` (of `size` texels, mip
// `level`) at coordinate `st` in its texels, addressed by the tile with `scale` as the texture's
// size over the native one, each of the four texels on its own. Every filter shares the four
// reads, which keeps the inlined modules small.
ivec4 filteredTextureTexel(uint index, uint rdp, uint gpu, vec2 st, vec2 scale, ivec2 size, uint filterMode,
                           ivec2 cell, int level) {
    vec2 base = floor(st);
    ivec2 i = ivec2(base);
    vec4 w = filterWeights(st - base, filterMode);
    vec4 value = w.x * textureTexel(index, rdp, gpu, i, scale, size, cell, level);
    if (filterMode != FilterPoint) {
        value += w.y * textureTexel(index, rdp, gpu, i + ivec2(1, 0), scale, size, cell, level);
        value += w.z * textureTexel(index, rdp, gpu, i + ivec2(0, 1), scale, size, cell, level);
        value += w.w * textureTexel(index, rdp, gpu, i + ivec2(1, 1), scale, size, cell, level);
    }
    return roundTexel(value);
}

// A byte of the raw-TMEM texture at table entry `index`. Every texture of that table holds the
// whole 4096 bytes of TMEM (its dummy too), so any masked address is inside it; a size query on a
// run-time-indexed entry is not reliable on every driver.
uint tmemByte(uint index, uint address) {
    return texelFetch(gTMEM[index], int(address & 0xFFFu), 0).r & 0xFFu;
}

// The byte at `address` and its neighbour in the same 16 bits, as a big-endian 16-bit value.
uint tmemPair(uint index, uint address) {
    return (tmemByte(index, address) << 8u) | tmemByte(index, address ^ 1u);
}

// One texel of a tile that reads raw TMEM: its bytes by the tile's size, address and stride,
// through the palette of the upper half for colour-indexed texels under the draw's palette mode
// (other-mode high bits 14-15). Two reads of 16 bits: the texel's own, then the upper bank's half
// of a 32-bit texel or the palette entry. TMEM has no edges: the addresses wrap as the hardware's
// do.
vec4 tmemTexel(uint index, uint rdp, uint gpu, ivec2 i, vec2 scale) {
    i = tileCoordinate(rdp, gpu, i, scale, ivec2(-0x40000000, 0x3FFFFFFF));
    uint fmt = RDPTiles[rdp + 0u];
    uint siz = min(RDPTiles[rdp + 1u], 3u);
    uint tlutMode = bitsOf(paramOmH(), 14u, 2u);
    bool paletted = tmemUsesPalette(fmt, siz, tlutMode);
    uint a = tmemTexelAddress(RDPTiles[rdp + 3u], RDPTiles[rdp + 2u], siz, i.x, i.y, siz == 3u || (tlutMode & 2u) != 0u);
    uint first = tmemPair(index, a);
    uint value = tmemJoinTexel(siz, i.x, first >> 8u, first & 0xFFu, 0u, 0u);
    uint second = 0u;
    if (siz == 3u || paletted) {
        second = tmemPair(index, siz == 3u ? a | 0x800u : tmemPaletteAddress(value, siz, RDPTiles[rdp + 4u]));
    }
    value = siz == 3u ? value | second : value;
    return vec4(toByte4(decodeTMEMTexel(value, siz, fmt, tlutMode, second)));
}

// filteredTextureTexel for raw TMEM.
ivec4 filteredTMEMTexel(uint index, uint rdp, uint gpu, vec2 st, vec2 scale, uint filterMode) {
    vec2 base = floor(st);
    ivec2 i = ivec2(base);
    vec4 w = filterWeights(st - base, filterMode);
    vec4 value = w.x * tmemTexel(index, rdp, gpu, i, scale);
    if (filterMode != FilterPoint) {
        value += w.y * tmemTexel(index, rdp, gpu, i + ivec2(1, 0), scale);
        value += w.z * tmemTexel(index, rdp, gpu, i + ivec2(0, 1), scale);
        value += w.w * tmemTexel(index, rdp, gpu, i + ivec2(1, 1), scale);
    }
    return roundTexel(value);
}

// Mip level `level` of a colour texture: its coordinate, scale and size halve per level, and an
// atlas (cell width not 0) keeps every texel in the cell of the texel the coordinate falls in, the
// cell narrowing with the level.
ivec4 levelTexel(uint index, uint rdp, uint gpu, vec2 st, vec2 scale, ivec2 size, uint filterMode, uint cellWidth,
                 int level) {
    float unit = exp2(float(-level));
    vec2 levelScale = scale * unit;
    vec2 levelSt = st * unit;
    ivec2 levelSize = max(size >> ivec2(level), ivec2(1));
    ivec2 cell = ivec2(-0x40000000, 0x3FFFFFFF);
    if (cellWidth != 0u) {
        int width = max(int(float(cellWidth) * levelScale.x), 1);
        int column = addressS(rdp, int(floor(levelSt.x)), levelScale.x);
        int first = column >= 0 ? (column / width) * width : 0;
        cell = ivec2(first, first + width - 1);
    }
    return filteredTextureTexel(index, rdp, gpu, levelSt, levelScale, levelSize, filterMode, cell, level);
}

// The mip level of a replacement with mipmaps: with f the largest step of its texel coordinate
// across a target pixel, level floor(log2 f) and the fraction f / 2^level - 1 towards the next,
// the nearer of the two (up to `lastLevel`); level 0 below one texel a pixel.
int mipLevel(vec2 stepX, vec2 stepY, uint lastLevel) {
    int level = 0;
    float footprint = max(max(abs(stepX.x), abs(stepX.y)), max(abs(stepY.x), abs(stepY.y)));
    if (lastLevel != 0u && footprint >= 1.0) {
        // frexp gives the exponent exactly: footprint = m x 2^e with m in [0.5, 1), so the level
        // is e - 1 and the fraction 2m - 1.
        int e;
        float m = frexp(footprint, e);
        level = min(m * 2.0 - 1.0 >= 0.5 ? e : e - 1, int(lastLevel));
    }
    return level;
}

// The texel of draw tile `tile` at texture coordinate `uv`, `uvStepX` and `uvStepY` being the
// coordinate's steps across the target pixel. `nativeSelector` is the tile's native sampler from
// the render flags (0 none), used where `nativeAllowed`; a raw-TMEM tile, a replacement read past
// its first mip level, the point or the three-point filter never uses it. The selector stays a plain value,
// so that a specialised module decides the sampler.
//
// GPU tile flags: bit 2 marks a tile copy (its bits 0-4 are the copy's own); else bit 1 a
// replacement, bit 3 raw TMEM (without replacement), bit 4 a replacement with mipmaps (level count
// in textureDimensions.z; an atlas uses levels up to bits 17-20), bits 9-16 an atlas's cell width,
// bit 6 the native texture's alpha: from its raw TMEM with bit 7, full with bit 8 (the native
// texels are all opaque), else from its decoded texture.
//
// The reads are arranged so that each kind appears as few times as the cases need: a colour
// texture twice (the tile's, the native alpha's), raw TMEM once (the tile's or the native
// alpha's, never both).
ivec4 sampleTile(uint tile, vec2 uv, uint filterMode, uint nativeSelector, bool nativeAllowed, vec2 uvStepX,
                 vec2 uvStepY) {
    uint rdp = tile * RDPTileWords;
    uint gpu = tile * GPUTileWords;
    uint index = min(GPUTiles[gpu + 8u], textureTableLength() - 1u);
    // The tile's own record of the sampled texture's size: what the front end sampled, and not a
    // size query on a table entry picked at run time.
    ivec2 size = max(ivec2(gpuTileVec2(gpu + 9u)), ivec2(1));
    vec2 shift = vec2(tileFloat(rdp + 7u), tileFloat(rdp + 8u));
    vec2 upperLeft = vec2(tileFloat(rdp + 9u), tileFloat(rdp + 10u)) * 0.25;
    vec2 scale = gpuTileVec2(gpu + 2u);
    vec2 cornerScale = gpuTileVec2(gpu + 0u);
    // The RDP's coordinates keep five fraction bits.
    vec2 st = floor((uv * shift * scale - upperLeft * cornerScale) * 32.0) / 32.0;
    uint tileFlags = GPUTiles[gpu + 12u];
    bool replacement = (tileFlags & 6u) == 2u;
    bool ownTMEM = (tileFlags & 0xEu) == 8u;
    bool nativeAlpha = replacement && (tileFlags & 0x40u) != 0u;
    bool alphaTMEM = nativeAlpha && (tileFlags & 0x80u) != 0u;
    bool alphaOpaque = nativeAlpha && (tileFlags & 0x180u) == 0x100u;
    uint original = min(GPUTiles[gpu + 13u], textureTableLength() - 1u);
    vec2 nativeSt = floor((uv * shift - upperLeft) * 32.0) / 32.0;
    uint cellWidth = replacement ? bitsOf(tileFlags, 9u, 8u) : 0u;
    uint lastLevel = 0u;
    if (replacement && (tileFlags & 0x10u) != 0u) {
        lastLevel = uint(clamp(uintBitsToFloat(GPUTiles[gpu + 11u]), 1.0, 16.0)) - 1u;
        if (cellWidth != 0u) {
            lastLevel = min(lastLevel, bitsOf(tileFlags, 17u, 4u));
        }
    }
    int level = mipLevel(uvStepX * shift * scale, uvStepY * shift * scale, lastLevel);

    ivec4 texel = ivec4(0);
    if (!ownTMEM) {
        // A point sample is one texel read either way: the shader's own read takes exactly the
        // texel the RDP picks, with no sampler's normalised coordinate in between.
        if (nativeSelector != 0u && nativeAllowed && filterMode == FilterBilinear && level == 0) {
            texel = toByte4(sampleNative(index, nativeSelector, true, (st + 0.5) / vec2(size)));
        } else {
            texel = levelTexel(index, rdp, gpu, st, scale, size, filterMode, cellWidth, level);
        }
    }
    if (ownTMEM || alphaTMEM) {
        // The tile's own raw TMEM, or the native texture's at the native coordinate.
        uint tmemIndex = ownTMEM ? index : original;
        ivec4 read = filteredTMEMTexel(tmemIndex, rdp, gpu, ownTMEM ? st : nativeSt, ownTMEM ? scale : vec2(1.0),
                                       filterMode);
        texel = ownTMEM ? read : ivec4(texel.rgb, read.a);
    } else if (nativeAlpha && !alphaOpaque) {
        // The native decoded texture, `textureDimensions` over `tcScale` texels.
        vec2 unit = max(scale, vec2(1.0 / 1024.0));
        ivec2 nativeSize = max(ivec2(round(vec2(size) / unit)), ivec2(1));
        texel.a = filteredTextureTexel(original, rdp, gpu, nativeSt, vec2(1.0), nativeSize, filterMode,
                                       ivec2(-0x40000000, 0x3FFFFFFF), 0).a;
    }
    if (alphaOpaque) {
        texel.a = 255;
    }
    return texel;
}
