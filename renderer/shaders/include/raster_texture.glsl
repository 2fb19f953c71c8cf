// Texel sampling of the raster pixel stage: a draw tile's coordinate, the RDP's clamp, mirror and
// mask on each axis, the tile copy's texel shift and mask, and the point, bilinear and three-point
// filters, or the immutable native samplers where the tile's addressing is one a GPU sampler
// reproduces. Include after raster_params.glsl. The rules are in RASTER_MODEL.md ("Texels").

// RDPTile words: masks 5, maskt 6, shifts 7, shiftt 8, uls 9, ult 10, lrs 11, lrt 12, cms 13,
// cmt 14, nativeSampler 15. GPUTile words: ulScale 0, tcScale 2, texelShift 4, texelMask 6,
// textureIndex 8, textureDimensions 9, flags 12.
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

// The texel of one addressed coordinate: the tile copy's shift and mask pick the copy's texel,
// and the texture's edges bound what is read.
int addressS(uint rdp, int i, float scale) {
    return addressAxis(i, RDPTiles[rdp + 5u], RDPTiles[rdp + 13u], (tileFloat(rdp + 11u) - tileFloat(rdp + 9u)) * 0.25, scale);
}

// `cell` bounds the addressed column: an atlas replacement's cell, else the whole texture.
ivec4 tileTexel(uint index, uint rdp, uint gpu, ivec2 i, vec2 scale, ivec2 size, ivec2 cell) {
    i = ivec2(clamp(addressS(rdp, i.x, scale.x), cell.x, cell.y),
              addressAxis(i.y, RDPTiles[rdp + 6u], RDPTiles[rdp + 14u], (tileFloat(rdp + 12u) - tileFloat(rdp + 10u)) * 0.25, scale.y));
    ivec2 shift = ivec2(min(GPUTiles[gpu + 4u], 31u), min(GPUTiles[gpu + 5u], 31u));
    i = ivec2((i.x >> shift.x) & int(GPUTiles[gpu + 6u]), (i.y >> shift.y) & int(GPUTiles[gpu + 7u]));
    i = clamp(i, ivec2(0), size - 1);
    return toByte4(texelFetch(gTextures[index], i, 0));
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

// The shader's own point or filtered texel of texture `index` (of `size` texels) at coordinate
// `st` in its texels, addressed by the tile with `scale` as the texture's size over the native one.
ivec4 filteredTexel(uint index, uint rdp, uint gpu, vec2 st, vec2 scale, ivec2 size, uint filterMode, ivec2 cell) {
    vec2 base = floor(st);
    ivec2 i = ivec2(base);
    ivec4 texel = ivec4(0);
    if (filterMode == FilterPoint) {
        texel = tileTexel(index, rdp, gpu, i, scale, size, cell);
    } else {
        vec2 f = st - base;
        vec4 t00 = vec4(tileTexel(index, rdp, gpu, i, scale, size, cell));
        vec4 t10 = vec4(tileTexel(index, rdp, gpu, i + ivec2(1, 0), scale, size, cell));
        vec4 t01 = vec4(tileTexel(index, rdp, gpu, i + ivec2(0, 1), scale, size, cell));
        vec4 t11 = vec4(tileTexel(index, rdp, gpu, i + ivec2(1, 1), scale, size, cell));
        vec4 value = vec4(0.0);
        if (filterMode == FilterBilinear) {
            value = mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
        } else if (f.x + f.y < 1.0) {
            value = t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
        } else {
            value = t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
        }
        texel = ivec4(clamp(floor(value + 0.5), 0.0, 255.0));
    }
    return texel;
}

// The texel of draw tile `tile` at texture coordinate `uv`. `nativeSelector` is the tile's native
// sampler from the render flags (0 none), used where `nativeAllowed`; a raw-TMEM tile or the
// three-point filter never uses it. The selector stays a plain value, so that a specialised module
// decides the sampler. A replacement that keeps the original alpha (GPU tile flag 6, the native
// texture decoded: flag 7 clear) takes its alpha from the native texture at the native coordinate.
ivec4 sampleTile(uint tile, vec2 uv, uint filterMode, uint nativeSelector, bool nativeAllowed) {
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
    bool rawTMEM = (tileFlags & 8u) != 0u;
    ivec4 texel = ivec4(0);
    if (nativeSelector != 0u && nativeAllowed && filterMode != FilterThreePoint && !rawTMEM) {
        vec2 at = filterMode == FilterPoint ? floor(st) + 0.5 : st + 0.5;
        texel = toByte4(sampleNative(index, nativeSelector, filterMode == FilterBilinear, at / vec2(size)));
    } else {
        // An atlas replacement (flag 1 with a cell width in bits 9-16) keeps every texel in the
        // cell of the texel the coordinate falls in.
        ivec2 cell = ivec2(-0x40000000, 0x3FFFFFFF);
        uint cellWidth = bitsOf(tileFlags, 9u, 8u);
        if ((tileFlags & 2u) != 0u && cellWidth != 0u) {
            int width = max(int(float(cellWidth) * scale.x), 1);
            int column = addressS(rdp, int(floor(st.x)), scale.x);
            int first = column >= 0 ? (column / width) * width : 0;
            cell = ivec2(first, first + width - 1);
        }
        texel = filteredTexel(index, rdp, gpu, st, scale, size, filterMode, cell);
    }
    if ((tileFlags & 0xC0u) == 0x40u) {
        uint original = min(GPUTiles[gpu + 13u], textureTableLength() - 1u);
        vec2 unit = max(scale, vec2(1.0 / 1024.0));
        ivec2 nativeSize = max(ivec2(round(vec2(size) / unit)), ivec2(1));
        vec2 nativeSt = floor((uv * shift - upperLeft) * 32.0) / 32.0;
        texel.a = filteredTexel(original, rdp, gpu, nativeSt, vec2(1.0), nativeSize, filterMode,
                                ivec2(-0x40000000, 0x3FFFFFFF)).a;
    }
    return texel;
}
