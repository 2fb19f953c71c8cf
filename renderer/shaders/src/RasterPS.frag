#version 450
#extension GL_GOOGLE_include_directive : require

// The raster pixel stage: texels, the colour combiner, alpha compare, the blender on dual-source
// blending, coverage and depth. RasterPSDynamic and RasterPSDynamicMS (DYNAMIC_RENDER_PARAMS), the
// four RasterPSSpecConstant forms (SPEC_CONSTANTS; FLAT, MULTISAMPLED) and their four Depth forms
// (DEPTH_WRITE). Only forms with DEPTH_WRITE write the fragment depth, which turns the device's early
// depth test off: the dynamic forms, which may draw with the primitive depth source, and the
// specialised forms chosen for draws that use it. Every other draw's depth is the rasterised one. Colour and blend weight go
// to the two sources of target 0; the coverage combines with the incoming one. The model, with
// every selector table and rounding rule, is renderer/shaders/RASTER_MODEL.md.
#include "raster_interface.glsl"
#include "raster_params.glsl"
#include "raster_combiner.glsl"
#include "raster_blender.glsl"
#include "raster_texture.glsl"
#include "raster_lighting.glsl"

layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
#if defined(FLAT) || defined(DYNAMIC_RENDER_PARAMS)
layout(location = 2) flat in vec4 vertexFlatColor;
#endif
layout(location = 3) in vec3 vertexWorldPosition;
layout(location = 4) in vec3 vertexWorldNormal;
layout(location = 5) in float vertexFarDistance;

layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

// Render flag bit 3: smooth shading; clear, the triangle takes its first vertex's colour.
vec4 interpolatedShade() {
#if defined(FLAT)
    return vertexFlatColor;
#elif defined(DYNAMIC_RENDER_PARAMS)
    return bitsOf(paramFlags(), 3u, 1u) != 0u ? vertexSmoothColor : vertexFlatColor;
#else
    return vertexSmoothColor;
#endif
}

// The shade input: with modern lighting the draw's point lights are added per pixel.
vec4 shadeColor() {
    return modernLitShade(interpolatedShade(), vertexWorldPosition, vertexWorldNormal);
}

// Level of detail (render flag 7: texture LOD over tiles that differ, one- and two-cycle modes):
// the largest texel step of the draw's first tile across a pixel, on the RDP's five fraction
// bits; level = floor(log2(lod)) for lod of 1 or more, else 0, fraction = lod / 2^level - 1 as
// 0..255. At the last tile the level stays and the fraction is full.
// The coordinate's steps across the pixel, taken at the start of main() where control flow is
// uniform (a derivative inside a branch on a buffer value is undefined).
vec2 uvStepX = vec2(0.0);
vec2 uvStepY = vec2(0.0);

// The target pixels per console pixel the steps are multiplied by: the frame's resolution scale,
// so that an upscaled target selects the console's levels; render flag 28 (scale the LOD) keeps
// the target's own steps, so the levels follow the upscaled target. A scale that is not positive
// counts as 1.
vec2 lodPixelScale() {
    vec2 scale = vec2(1.0);
    if (bitsOf(paramFlags(), 28u, 1u) == 0u) {
        vec2 frame = FrParams.resolutionScale;
        scale = vec2(frame.x > 0.0 ? frame.x : 1.0, frame.y > 0.0 ? frame.y : 1.0);
    }
    return scale;
}

struct LodSelection {
    uint level;
    int fraction;
};
LodSelection lodSelection() {
    LodSelection lod;
    lod.level = 0u;
    lod.fraction = 0;
    uint count = renderIndexWord(3u);
    if (bitsOf(paramFlags(), 7u, 1u) != 0u && cycleType() < CycleCopy && count != 0u) {
        uint rdp = renderIndexWord(2u) * RDPTileWords;
        vec2 shift = vec2(tileFloat(rdp + 7u), tileFloat(rdp + 8u));
        vec2 perPixel = lodPixelScale();
        vec2 dx = abs(uvStepX * shift) * perPixel.x, dy = abs(uvStepY * shift) * perPixel.y;
        float value = round(max(max(dx.x, dx.y), max(dy.x, dy.y)) * 32.0) / 32.0;
        if (value >= 1.0) {
            uint level = uint(floor(log2(value)));
            if (level + 1u >= count) {
                lod.level = count - 1u;
                lod.fraction = 255;
            } else {
                lod.level = level;
                lod.fraction = clamp(int(floor((value / exp2(float(level)) - 1.0) * 256.0)), 0, 255);
            }
        }
    }
    return lod;
}

// The coordinate the RDP steps to at this pixel. A rectangle's coordinate at a pixel centre is its
// origin plus whole steps, a multiple of 1/1024 texel that often falls on a texel's edge; the
// interpolated value lands a rounding error either side of it, so a rectangle's is taken back to
// the nearest such multiple before the tile keeps its five fraction bits.
vec2 texelCoordinate() {
    vec2 uv = vertexUV;
    if (gConstants.homogeneousPosition == 0u && vec2(gConstants.rectUX, gConstants.rectUY) != vec2(0.0)) {
        uv = round(uv * 1024.0) / 1024.0;
    }
    return uv;
}

// The texel of the draw's tile `slot` (0 or 1) past the level of detail, addressed and filtered
// by the tile (raster_texture.glsl). A tile past the draw's tile count reads its last tile; a draw
// without tiles reads zero; a texture index past the table reads the table's last entry.
ivec4 fetchTexel(uint slot, uint level) {
    ivec4 texel = ivec4(0);
    uint count = renderIndexWord(3u);
    if (count != 0u) {
        // Render flags 19-22 and 23-26: the native samplers of the first two tiles, chosen by the
        // slot asked for so that a specialised module decides the sampler; a tile the level of
        // detail moved to, or a draw's missing second tile, reads through the shader's own
        // addressing.
        uint selector = slot == 0u ? bitsOf(paramFlags(), 19u, 4u) : bitsOf(paramFlags(), 23u, 4u);
        uint tile = min(slot + level, count - 1u);
        texel = sampleTile(renderIndexWord(2u) + tile, texelCoordinate(), textureFilter(), selector, tile == slot, uvStepX,
                           uvStepY);
    }
    return texel;
}

// The texels come from the caller, which reads each once for every cycle type: the sampling is
// the largest part of the module, so it appears twice only.
CombinerInputs combinerInputs(ivec4 texel0, ivec4 texel1, LodSelection lod) {
    CombinerInputs i;
    i.combined = ivec4(0);
    i.texel0 = texel0;
    i.texel1 = texel1;
    i.prim = toByte4(rdpVec4(0u));
    i.shade = toByte4(shadeColor());
    i.env = toByte4(rdpVec4(8u));
    i.keyCenter = toByte3(rdpVec3(20u));
    i.keyScale = toByte3(rdpVec3(23u));
    i.lodFraction = lod.fraction;
    i.primLodFraction = clamp(int(round(rdpFloat(4u) * 256.0)), 0, 255);
    i.k4 = rdpInt(30u);
    i.k5 = rdpInt(31u);
    i.noise = noiseByte(NoiseStreamColor);
    return i;
}

// Alpha compare: with the dither bit the threshold is noise, else the blend colour's alpha; the
// pixel stays when its alpha is not below the threshold.
bool alphaComparePasses(int alpha) {
    bool passes = true;
    if (alphaCompareEnabled()) {
        int threshold = ditherAlphaEnabled() ? noiseByte(NoiseStreamAlphaThreshold) : toByte(rdpFloat(19u));
        passes = alpha >= threshold;
    }
    return passes;
}

float fragmentDepth() {
    return primitiveDepthSource() ? rdpFloat(6u) : gl_FragCoord.z;
}

// Decal: the fragment stays where its depth is within the tolerance of the depth already drawn:
// the primitive's delta-Z with a primitive depth source, else the depth's slope over the pixel,
// and never less than one step of the RDP's 15-bit depth.
float decalTolerance() {
    float slope = primitiveDepthSource() ? rdpFloat(7u) : fwidth(gl_FragCoord.z);
    return max(slope, 1.0 / 32767.0);
}

#ifdef MULTISAMPLED
// Only samples the fragment covers are read, so no index passes the target's sample count.
uint decalSampleBit(int sampleIndex, float depth, float tolerance) {
    uint bit = 1u << uint(sampleIndex);
    if ((uint(gl_SampleMaskIn[0]) & bit) != 0u) {
        float background = texelFetch(gBackgroundDepth, ivec2(gl_FragCoord.xy), sampleIndex).r;
        bit = abs(depth - background) <= tolerance ? bit : 0u;
    }
    return bit;
}
uint decalCoverage(float depth) {
    float tolerance = decalTolerance();
    return decalSampleBit(0, depth, tolerance) | decalSampleBit(1, depth, tolerance) |
           decalSampleBit(2, depth, tolerance) | decalSampleBit(3, depth, tolerance) |
           decalSampleBit(4, depth, tolerance) | decalSampleBit(5, depth, tolerance) |
           decalSampleBit(6, depth, tolerance) | decalSampleBit(7, depth, tolerance);
}
#else
uint decalCoverage(float depth) {
    float background = texelFetch(gBackgroundDepth, ivec2(gl_FragCoord.xy), 0).r;
    return abs(depth - background) <= decalTolerance() ? 0xFFFFFFFFu : 0u;
}
#endif

void main() {
    uvStepX = dFdx(vertexUV);
    uvStepY = dFdy(vertexUV);
    float depth = fragmentDepth();
    uint coverage = 0xFFFFFFFFu;
    if (decalDepth()) {
        coverage = decalCoverage(depth);
    }
    // Past the far plane, where the early far clipping would have dropped the triangle.
    if (farClipSimulated() && vertexFarDistance > 0.0) {
        coverage = 0u;
    }

    ivec4 shade = toByte4(shadeColor());
    vec4 result = vec4(0.0);
    int alpha = 0;
    uint cycles = cycleType();
    // Copy mode reads the first tile unfiltered at level 0: lodSelection and textureFilter give
    // that for it.
    LodSelection lod = lodSelection();
    ivec4 texel0 = ivec4(0);
    ivec4 texel1 = ivec4(0);
    if (cycles != CycleFill) {
        texel0 = fetchTexel(0u, lod.level);
    }
    if (cycles < CycleCopy) {
        texel1 = fetchTexel(1u, lod.level);
    }
    if (cycles == CycleCopy) {
        ivec4 texel = texel0;
        alpha = texel.a;
        if (alphaCompareEnabled() && alpha == 0) {
            coverage = 0u;
        }
        result = vec4(vec3(texel.rgb) / 255.0, 0.0);
    } else {
        ivec4 combined = cycles == CycleFill ? ivec4(0) : combine(combinerInputs(texel0, texel1, lod));
        alpha = combined.a;
        // Coverage as alpha: the sample mask carries the pixel's partial coverage, so the samples
        // written are fully covered ones; CVG_X_ALPHA keeps the alpha, else coverage gives 255.
        if (alphaFromCoverage() && !coverageTimesAlpha()) {
            alpha = 255;
        }
        if (!alphaComparePasses(alpha)) {
            coverage = 0u;
        }
        BlenderInputs b;
        b.pixel = vec4(vec3(combined.rgb) / 255.0, 0.0);
        b.pixelAlpha = float(alpha) / 255.0;
        b.shadeAlpha = float(shade.a) / 255.0;
        b.blendColor = vec3(toByte3(rdpVec3(16u))) / 255.0;
        b.fogColor = vec4(toByte4(rdpVec4(12u))) / 255.0;
        result = blend(b);
    }

    float weight = 1.0 - result.a;
    vec3 color = weight > 0.0 ? result.rgb / weight : vec3(0.0);
    // The inspector's highlight replaces the colour; the ubershader view tints what it draws.
    uint highlight = renderIndexWord(4u);
    if (highlight != 0u) {
        color = vec3(float(highlight >> 24u), float((highlight >> 16u) & 0xFFu), float((highlight >> 8u) & 0xFFu)) / 255.0;
        weight = 1.0;
    }
    if (isUbershader() && FrParams.viewUbershaders != 0u) {
        color = mix(color, vec3(1.0, 0.0, 1.0), 0.5);
    }
    // With coverage add the alpha channel gathers one eighth per draw; else it holds the alpha.
    float outAlpha = coverageAdd() ? 0.125 : float(alpha) / 255.0;
    pixelColor = vec4(color, outAlpha);
    pixelAlpha = vec4(0.0, 0.0, 0.0, weight);
#ifdef DEPTH_WRITE
    gl_FragDepth = depth;
#endif
    uint mask = uint(gl_SampleMaskIn[0]) & coverage;
    if (mask == 0u) {
        discard;
    }
    gl_SampleMask[0] = int(mask);
}
