// Replays the game's CPU-drawn framebuffer effects: every native pixel has a chain of recorded
// operations in gOperations, combined with the pixel by the game's own arithmetic. The two
// functions below are filled in at build time with code translated from the game's MIPS code.
//
// gOperations layout (word indices; N = y * resolution.x + x):
//   4                      pixel record count P; nodes start at 6 + 5P
//   6 + 5N + 0..4          head node (0xFFFFFFFF none), source, tint, addition map x, map y
//   nodes + 2k, + 2k + 1   node k: operation word, next node (0xFFFFFFFF ends)
//   conversionOffset + 2y  per-row conversion mode and argument
//   cursorHeader + 4 + 5L  cursor layer L: origin x, origin y, extent x, extent y, map pairs
//   changeMaskOffset       one byte per pixel, lowest byte of each word first
#include "Formats.hlsli"
#include "Random.hlsli"

struct Constants {
    uint2 resolution;
    float2 scale;
    float2 offset;
    uint usesHDR;
    uint padding;
    uint2 backgroundExtent;
    float2 cursorDelta;
    uint cursorHeader;
    uint conversionOffset;
    uint changeMaskOffset;
    uint changeMaskRowBytes;
};

// A push-constant block (b0 on D3D). Declared without a register: glslang would give it a binding,
// which push constants may not have; a plain global struct would land in a uniform buffer instead.
[[vk::push_constant]] ConstantBuffer<Constants> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gBackground : register(t1);
[[vk::binding(2, 0)]] StructuredBuffer<uint> gOperations : register(t2);

static const uint kNone = 0xFFFFFFFFu;
static const uint kEnabled = 0x10000u;
static const uint kOpaqueOperation = 0x1000000u;

uint nativeBlend(uint value, uint operation)
{
DWG_NATIVE_BLEND}

uint nativeOpaque(uint operation)
{
DWG_NATIVE_OPAQUE}

// The map pair of the native pixel under `position` in cursor layer `layer`, or (0, 0) outside
// its rectangle or when the packet has no cursor layers.
uint2 cursorLayerPair(uint layer, float2 position) {
    if (gConstants.cursorHeader == 0u) return uint2(0u, 0u);
    uint base = gConstants.cursorHeader + 4u + 5u * layer;
    int2 origin = int2(asint(gOperations[base]), asint(gOperations[base + 1u]));
    int2 extent = int2(asint(gOperations[base + 2u]), asint(gOperations[base + 3u]));
    int2 local = int2(floor(position)) - origin;
    if (any(local < int2(0, 0)) || any(local >= extent)) return uint2(0u, 0u);
    uint index = gOperations[base + 4u] + 2u * (uint(local.y) * uint(extent.x) + uint(local.x));
    return uint2(gOperations[index], gOperations[index + 1u]);
}

// Adds the signed 6-bit offset in bits 0..5 to the channel and clamps it to [bits 6..10, bits 11..15].
uint addToChannel(uint map, uint channel) {
    int delta = int(map & 31u) - int(map & 32u);
    int lowest = int((map >> 6u) & 31u);
    int highest = int((map >> 11u) & 31u);
    return uint(clamp(int(channel) + delta, lowest, highest));
}

uint applyAddition(uint value, uint2 pair) {
    if ((pair.y & kEnabled) == 0u) return value;
    uint r = addToChannel(pair.x & 0xFFFFu, value >> 11u);
    uint g = addToChannel(pair.x >> 16u, (value >> 6u) & 31u);
    uint b = addToChannel(pair.y & 0xFFFFu, (value >> 1u) & 31u);
    uint a = (pair.y & 0x20000u) != 0u ? 1u : (value & 1u);
    return (r << 11u) | (g << 6u) | (b << 1u) | a;
}

// The packed start value of a chain whose source is native pixel `sourceIndex`.
uint convertedSource(uint sourceIndex, uint source, uint2 pixel, float2 fragment) {
    uint2 s = uint2(sourceIndex % gConstants.resolution.x, sourceIndex / gConstants.resolution.x);
    uint mode = gOperations[gConstants.conversionOffset + 2u * s.y];
    uint argument = gOperations[gConstants.conversionOffset + 2u * s.y + 1u];
    if (mode == 4u) {
        // Rows restored from older saved states keep the packed pixels, not how they were dithered.
        return gOperations[argument + s.x] & 0xFFFFu;
    }
    float2 moved = fragment + (float2(s) - float2(pixel)) * gConstants.scale;
    int2 texel = clamp(int2(floor(moved)), int2(0, 0), int2(gConstants.backgroundExtent) - int2(1, 1));
    float4 color = gBackground.Load(int3(texel, 0));
    uint noise = initRand(argument, source, 16u);
    return Float4ToRGBA16(color, DitherPatternValue(mode, s, noise), gConstants.usesHDR != 0u);
}

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_TARGET {
    float2 native = uv * float2(gConstants.resolution);
    uint2 pixel = min(uint2(native), gConstants.resolution - uint2(1u, 1u));

    if (gConstants.changeMaskRowBytes != 0u) {
        uint b = pixel.y * gConstants.changeMaskRowBytes + pixel.x;
        uint maskByte = (gOperations[gConstants.changeMaskOffset + b / 4u] >> (8u * (b & 3u))) & 0xFFu;
        if (maskByte == 0u) discard;
        if (((cursorLayerPair(0u, native).y | cursorLayerPair(2u, native).y) & kEnabled) != 0u) discard;
        return gBackground.Load(int3(int2(pixel), 0));
    }

    uint n = pixel.y * gConstants.resolution.x + pixel.x;
    uint record = 6u + 5u * n;
    uint head = gOperations[record];
    uint source = gOperations[record + 1u];
    uint tint = gOperations[record + 2u];
    uint2 own = uint2(gOperations[record + 3u], gOperations[record + 4u]);
    float2 displaced = native - gConstants.cursorDelta;
    uint2 layers[4] = {cursorLayerPair(0u, displaced), cursorLayerPair(1u, native),
                       cursorLayerPair(2u, displaced), cursorLayerPair(3u, native)};

    uint enabled = own.y | layers[0].y | layers[1].y | layers[2].y | layers[3].y;
    if (head == kNone && (tint & kEnabled) == 0u && (enabled & kEnabled) == 0u) discard;

    uint value;
    if ((source & 0x80000000u) != 0u) {
        value = source & 0xFFFFu;
    } else {
        value = convertedSource(source, source, pixel, position.xy);
        // The renderer checks that links only point forward within the node count before it runs this.
        uint nodes = 6u + 5u * gOperations[4];
        for (uint node = gOperations[6u + 5u * source]; node != kNone; node = gOperations[nodes + 2u * node + 1u]) {
            uint operation = gOperations[nodes + 2u * node];
            uint next = (operation & kOpaqueOperation) != 0u ? nativeOpaque(operation) : nativeBlend(value, operation);
            value = next & 0xFFFFu; // the framebuffer keeps 16 bits between operations
        }
    }

    if ((tint & kEnabled) != 0u) value = (value + (tint & 0xFFFFu)) & 0xFFFFu;
    value = applyAddition(value, own);
    for (uint l = 0u; l < 4u; l++) value = applyAddition(value, layers[l]);
    return RGBA16ToFloat4(value);
}
