#include "re64/extra_params.hpp"

namespace RE64 {

namespace {

constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t ZModeDecal = 3;
constexpr float DecalBias = 0.02f;

template <typename T> void take(T& to, const T& from, uint32_t enabled, uint32_t bit) {
    if ((enabled & (1u << bit)) != 0) {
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
    const uint32_t on = material.enabledAttributes;
    take(params.ignoreNormalFactor, material.ignoreNormalFactor, on, 0);
    take(params.uvDetailScale, material.uvDetailScale, on, 1);
    take(params.reflectionFactor, material.reflectionFactor, on, 2);
    take(params.reflectionFresnelFactor, material.reflectionFresnelFactor, on, 3);
    take(params.roughnessFactor, material.roughnessFactor, on, 4);
    take(params.refractionFactor, material.refractionFactor, on, 5);
    take(params.shadowCatcherFactor, material.shadowCatcherFactor, on, 6);
    take(params.specularColor, material.specularColor, on, 7);
    take(params.specularExponent, material.specularExponent, on, 8);
    take(params.solidAlphaMultiplier, material.solidAlphaMultiplier, on, 9);
    take(params.shadowAlphaMultiplier, material.shadowAlphaMultiplier, on, 10);
    take(params.depthOrderBias, material.depthOrderBias, on, 11);
    take(params.shadowRayBias, material.shadowRayBias, on, 13);
    take(params.selfLight, material.selfLight, on, 14);
    take(params.lightGroupMaskBits, material.lightGroupMaskBits, on, 15);
    take(params.diffuseColorMix, material.diffuseColorMix, on, 16);
    take(params.rspLightDiffuseMix, material.rspLightDiffuseMix, on, 17);
    take(params.depthDecalBias, material.depthDecalBias, on, 18);
}

namespace {

void tint(interop::PointLight& light, const float4& color, float colorWeight, float alphaWeight) {
    if (colorWeight > 0.0f) {
        const float channel[3] = {color.x, color.y, color.z};
        for (int i = 0; i < 3; ++i) {
            const float factor = (channel[i] - 1.0f) * colorWeight + 1.0f;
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
    const float translation[3] = {placement.translation.x, placement.translation.y, placement.translation.z};
    for (int i = 0; i < 3; ++i) {
        light.position[i] = light.position[i] * placement.scale + translation[i];
    }
    light.attenuationRadius *= placement.scale;
    tint(light, primColor, placement.primColorTint, placement.primAlphaAttenuation);
    tint(light, envColor, placement.envColorTint, placement.envAlphaAttenuation);
    return light;
}

} // namespace RE64
