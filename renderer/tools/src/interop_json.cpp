#include "re64/tools/interop_json.hpp"

#include "preset_fields.hpp"

#include <nlohmann/json.hpp>

namespace RE64::interop {

void to_json(nlohmann::json& j, const PointLight& light) {
    j = nlohmann::json::object();
    j["position"] = light.position;
    j["direction"] = light.direction;
    j["diffuseColor"] = light.diffuseColor;
    j["attenuationRadius"] = light.attenuationRadius;
    j["pointRadius"] = light.pointRadius;
    j["spotFalloffCosine"] = light.spotFalloffCosine;
    j["spotMaxCosine"] = light.spotMaxCosine;
    j["specularColor"] = light.specularColor;
    j["shadowOffset"] = light.shadowOffset;
    j["attenuationExponent"] = light.attenuationExponent;
    j["flickerIntensity"] = light.flickerIntensity;
    j["groupBits"] = light.groupBits;
}

void from_json(const nlohmann::json& j, PointLight& light) {
    requireJsonObject(j);
    light.position = readKey(j, "position", float3());
    light.direction = readKey(j, "direction", float3(0.0f, -10.0f, 0.0f));
    light.diffuseColor = readKey(j, "diffuseColor", float3(1.0f));
    light.attenuationRadius = readKey(j, "attenuationRadius", 500.0f);
    light.pointRadius = readKey(j, "pointRadius", 5.0f);
    light.spotFalloffCosine = readKey(j, "spotFalloffCosine", 1.0f);
    light.spotMaxCosine = readKey(j, "spotMaxCosine", 1.0f);
    light.specularColor = readKey(j, "specularColor", float3(0.5f));
    light.shadowOffset = readKey(j, "shadowOffset", 5.0f);
    light.attenuationExponent = readKey(j, "attenuationExponent", 1.0f);
    light.flickerIntensity = readKey(j, "flickerIntensity", 0.0f);
    light.groupBits = readBits32Key(j, "groupBits", 1);
}

void to_json(nlohmann::json& j, const ExtraParams& params) {
    j = nlohmann::json::object();
    j["rspLightDiffuseMix"] = params.rspLightDiffuseMix;
    j["ignoreNormalFactor"] = params.ignoreNormalFactor;
    j["uvDetailScale"] = params.uvDetailScale;
    j["reflectionFactor"] = params.reflectionFactor;
    j["reflectionFresnelFactor"] = params.reflectionFresnelFactor;
    j["roughnessFactor"] = params.roughnessFactor;
    j["refractionFactor"] = params.refractionFactor;
    j["shadowCatcherFactor"] = params.shadowCatcherFactor;
    j["specularColor"] = params.specularColor;
    j["specularExponent"] = params.specularExponent;
    j["solidAlphaMultiplier"] = params.solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = params.shadowAlphaMultiplier;
    j["depthOrderBias"] = params.depthOrderBias;
    j["depthDecalBias"] = params.depthDecalBias;
    j["shadowRayBias"] = params.shadowRayBias;
    j["selfLight"] = params.selfLight;
    j["lightGroupMaskBits"] = params.lightGroupMaskBits;
    j["diffuseColorMix"] = params.diffuseColorMix;
    j["enabledAttributes"] = params.enabledAttributes;
}

void from_json(const nlohmann::json& j, ExtraParams& params) {
    requireJsonObject(j);
    params.rspLightDiffuseMix = readKey(j, "rspLightDiffuseMix", 0.0f);
    params.ignoreNormalFactor = readKey(j, "ignoreNormalFactor", 0.0f);
    params.uvDetailScale = readKey(j, "uvDetailScale", 0.0f);
    params.reflectionFactor = readKey(j, "reflectionFactor", 0.0f);
    params.reflectionFresnelFactor = readKey(j, "reflectionFresnelFactor", 0.0f);
    params.roughnessFactor = readKey(j, "roughnessFactor", 0.0f);
    params.refractionFactor = readKey(j, "refractionFactor", 0.0f);
    params.shadowCatcherFactor = readKey(j, "shadowCatcherFactor", 0.0f);
    params.specularColor = readKey(j, "specularColor", float3(1.0f));
    params.specularExponent = readKey(j, "specularExponent", 1.0f);
    params.solidAlphaMultiplier = readKey(j, "solidAlphaMultiplier", 1.0f);
    params.shadowAlphaMultiplier = readKey(j, "shadowAlphaMultiplier", 1.0f);
    params.depthOrderBias = readKey(j, "depthOrderBias", 0.0f);
    params.depthDecalBias = readKey(j, "depthDecalBias", 0.0f);
    params.shadowRayBias = readKey(j, "shadowRayBias", 0.0f);
    params.selfLight = readKey(j, "selfLight", float3());
    params.lightGroupMaskBits = readBits32Key(j, "lightGroupMaskBits", 0);
    params.diffuseColorMix = readKey(j, "diffuseColorMix", float4());
    params.enabledAttributes = readBits32Key(j, "enabledAttributes", 0);
}

} // namespace RE64::interop
