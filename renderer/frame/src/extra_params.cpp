#include "re64/frame/extra_params.hpp"

namespace RE64 {

namespace {

constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t ZModeDecal = 3;
constexpr float DecalBias = 0.02f;

template <typename T> void take(T& to, const T& from, uint32_t enabled, uint32_t bit) {
    if ((enabled & bit) != 0) {
        to = from;
    }
}

} // namespace

interop::ExtraParams defaultExtraParams(uint32_t otherModeL, float rspLightDiffuseMix) {
    interop::ExtraParams params;
    params.rspLightDiffuseMix = rspLightDiffuseMix;
    if (((otherModeL >> 10) & 3u) == ZModeDecal) {
        params.depthOrderBias = DecalBias;
        params.depthDecalBias = DecalBias;
    } else if ((otherModeL & (ZCompare | ZUpdate)) == 0) {
        params.selfLight = {1.0f, 1.0f, 1.0f};
        params.lightGroupMaskBits = 0;
    }
    return params;
}

void applyMaterialAttributes(interop::ExtraParams& params, const interop::ExtraParams& material) {
    using P = interop::ExtraParams;
    const uint32_t on = material.enabledAttributes;
    take(params.rspLightDiffuseMix, material.rspLightDiffuseMix, on, P::RspLightDiffuseMixBit);
    take(params.ignoreNormalFactor, material.ignoreNormalFactor, on, P::IgnoreNormalFactorBit);
    take(params.uvDetailScale, material.uvDetailScale, on, P::UVDetailScaleBit);
    take(params.reflectionFactor, material.reflectionFactor, on, P::ReflectionFactorBit);
    take(params.reflectionFresnelFactor, material.reflectionFresnelFactor, on, P::ReflectionFresnelFactorBit);
    take(params.roughnessFactor, material.roughnessFactor, on, P::RoughnessFactorBit);
    take(params.refractionFactor, material.refractionFactor, on, P::RefractionFactorBit);
    take(params.shadowCatcherFactor, material.shadowCatcherFactor, on, P::ShadowCatcherFactorBit);
    take(params.specularColor, material.specularColor, on, P::SpecularColorBit);
    take(params.specularExponent, material.specularExponent, on, P::SpecularExponentBit);
    take(params.solidAlphaMultiplier, material.solidAlphaMultiplier, on, P::SolidAlphaMultiplierBit);
    take(params.shadowAlphaMultiplier, material.shadowAlphaMultiplier, on, P::ShadowAlphaMultiplierBit);
    take(params.depthOrderBias, material.depthOrderBias, on, P::DepthOrderBiasBit);
    take(params.depthDecalBias, material.depthDecalBias, on, P::DepthDecalBiasBit);
    take(params.shadowRayBias, material.shadowRayBias, on, P::ShadowRayBiasBit);
    take(params.selfLight, material.selfLight, on, P::SelfLightBit);
    take(params.lightGroupMaskBits, material.lightGroupMaskBits, on, P::LightGroupMaskBitsBit);
    take(params.diffuseColorMix, material.diffuseColorMix, on, P::DiffuseColorMixBit);
}

namespace {

void tint(interop::PointLight& light, const float4& color, float colorWeight, float alphaWeight) {
    if (colorWeight > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            const float factor = (color[i] - 1.0f) * colorWeight + 1.0f;
            light.diffuseColor[i] *= factor;
            light.specularColor[i] *= factor;
        }
    }
    if (alphaWeight > 0.0f) {
        light.attenuationRadius *= (color.w - 1.0f) * alphaWeight + 1.0f;
    }
}

} // namespace

interop::PointLight placeMaterialLight(interop::PointLight light, const MaterialLightPlacement& placement,
                                       const float4& primColor, const float4& envColor) {
    light.position = light.position * placement.scale + placement.translation;
    light.attenuationRadius *= placement.scale;
    tint(light, primColor, placement.primColorTint, placement.primAlphaAttenuation);
    tint(light, envColor, placement.envColorTint, placement.envAlphaAttenuation);
    return light;
}

} // namespace RE64
