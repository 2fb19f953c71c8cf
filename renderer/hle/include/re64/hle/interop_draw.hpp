#pragma once

// Per-draw and per-tile records in the layout the raster shaders read them. Each is uploaded as an
// array with its own size as the stride, so the sizes are part of the shaders' interface.

#include "re64/common/math.hpp"

#include <cstddef>
#include <cstdint>

namespace RE64::interop {

// The RDP's colours and constants of one draw call.
struct RDPParams {
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6] = {};
};

// The raster shader key of one draw call as the shaders read it.
struct RenderParams {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;
    uint32_t simulateF3DEarlyFarClip = 0;
};

// Material values of one draw call; the defaults are the ones a call gets before any override.
struct ExtraParams {
    // The member each bit of a material's enabledAttributes lets the material replace. 0x1000 names
    // none, and bits above DepthDecalBiasBit are ignored.
    enum AttributeBit : uint32_t {
        IgnoreNormalFactorBit = 0x1,
        UVDetailScaleBit = 0x2,
        ReflectionFactorBit = 0x4,
        ReflectionFresnelFactorBit = 0x8,
        RoughnessFactorBit = 0x10,
        RefractionFactorBit = 0x20,
        ShadowCatcherFactorBit = 0x40,
        SpecularColorBit = 0x80,
        SpecularExponentBit = 0x100,
        SolidAlphaMultiplierBit = 0x200,
        ShadowAlphaMultiplierBit = 0x400,
        DepthOrderBiasBit = 0x800,
        ShadowRayBiasBit = 0x2000,
        SelfLightBit = 0x4000,
        LightGroupMaskBitsBit = 0x8000,
        DiffuseColorMixBit = 0x10000,
        RspLightDiffuseMixBit = 0x20000,
        DepthDecalBiasBit = 0x40000,
    };

    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 1.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 1.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float3 specularColor{0.5f, 0.5f, 0.5f};
    float specularExponent = 5.0f;
    float solidAlphaMultiplier = 1.0f;
    float shadowAlphaMultiplier = 1.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 1.0f;
    float3 selfLight;
    uint32_t lightGroupMaskBits = 0xFFFFFFFFu;
    float4 diffuseColorMix;
    uint32_t enabledAttributes = 0;

    bool operator==(const ExtraParams&) const = default;
};

// Every member 0: a material's values before its file or its editor sets them.
constexpr ExtraParams zeroExtraParams() {
    ExtraParams params;
    params.uvDetailScale = 0.0f;
    params.reflectionFresnelFactor = 0.0f;
    params.specularColor = float3();
    params.specularExponent = 0.0f;
    params.solidAlphaMultiplier = 0.0f;
    params.shadowAlphaMultiplier = 0.0f;
    params.shadowRayBias = 0.0f;
    params.lightGroupMaskBits = 0;
    return params;
}

// A tile descriptor as the shaders sample it.
struct RDPTile {
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t stride = 0;  // bytes per TMEM row
    uint32_t address = 0; // TMEM byte address
    uint32_t palette = 0;
    uint32_t masks = 0;
    uint32_t maskt = 0;
    float shifts = 0.0f;
    float shiftt = 0.0f;
    float uls = 0.0f;
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    uint32_t cms = 0;
    uint32_t cmt = 0;
    uint32_t nativeSampler = 0;
};

// What the shaders need to sample the texture behind one draw-call tile.
struct GPUTile {
    float2 ulScale;
    float2 tcScale;
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t textureIndex = 0;
    float3 textureDimensions;
    uint32_t flags = 0;
    uint32_t originalAlphaTextureIndex = 0;
};

// The frame-wide values of the raster passes (the shaders' FrParams constant buffer, std140).
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
    uint32_t reserved = 0; // std140 puts the two-float scale at 16
    // Target pixels per console pixel on each axis; the level of detail of draws without render
    // flag 28 multiplies its texel steps by it.
    float2 resolutionScale{1.0f, 1.0f};
};

static_assert(sizeof(RDPParams) == 128);
static_assert(sizeof(RenderParams) == 24);
static_assert(sizeof(ExtraParams) == 108);
static_assert(offsetof(ExtraParams, rspLightDiffuseMix) == 0 && offsetof(ExtraParams, reserved) == 4 &&
              offsetof(ExtraParams, ignoreNormalFactor) == 8 && offsetof(ExtraParams, uvDetailScale) == 12 &&
              offsetof(ExtraParams, reflectionFactor) == 16 && offsetof(ExtraParams, reflectionFresnelFactor) == 20 &&
              offsetof(ExtraParams, roughnessFactor) == 24 && offsetof(ExtraParams, refractionFactor) == 28 &&
              offsetof(ExtraParams, shadowCatcherFactor) == 32 && offsetof(ExtraParams, specularColor) == 36 &&
              offsetof(ExtraParams, specularExponent) == 48 && offsetof(ExtraParams, solidAlphaMultiplier) == 52 &&
              offsetof(ExtraParams, shadowAlphaMultiplier) == 56 && offsetof(ExtraParams, depthOrderBias) == 60 &&
              offsetof(ExtraParams, depthDecalBias) == 64 && offsetof(ExtraParams, shadowRayBias) == 68 &&
              offsetof(ExtraParams, selfLight) == 72 && offsetof(ExtraParams, lightGroupMaskBits) == 84 &&
              offsetof(ExtraParams, diffuseColorMix) == 88 && offsetof(ExtraParams, enabledAttributes) == 104);
static_assert(sizeof(RDPTile) == 64);
static_assert(sizeof(GPUTile) == 56);
static_assert(sizeof(FrameParams) == 24);
static_assert(offsetof(FrameParams, resolutionScale) == 16);

} // namespace RE64::interop
