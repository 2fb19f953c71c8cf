#include "re64/frame/preset_scene.hpp"

#include "preset_fields.hpp"
#include "re64/tools/preset_library_io.hpp"

#include <nlohmann/json.hpp>

namespace RE64 {

template class PresetLibrary<PresetScene>;

bool PresetScene::readJson(const nlohmann::json& j) {
    if (!PresetBase::readJson(j)) {
        return false;
    }
    estimateAmbientLight = readKey(j, "estimateAmbientLight", true);
    ambientLightIntensity = readKey(j, "ambientLightIntensity", 0.03f);
    ambientBaseColor = readKey(j, "ambientBaseColor", float3());
    ambientNoGIColor = readKey(j, "ambientNoGIColor", float3());
    eyeLightDiffuseColor = readKey(j, "eyeLightDiffuseColor", float3());
    eyeLightSpecularColor = readKey(j, "eyeLightSpecularColor", float3());
    giDiffuseStrength = readKey(j, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = readKey(j, "giBackgroundStrength", 0.0f);
    tonemapExposure = readKey(j, "tonemapExposure", 0.0f);
    tonemapWhite = readKey(j, "tonemapWhite", 0.0f);
    tonemapBlack = readKey(j, "tonemapBlack", 0.0f);
    minLuminance = readKey(j, "minLuminance", 0.0f);
    luminanceRange = readKey(j, "luminanceRange", 0.0f);
    lumaUpdateTime = readKey(j, "lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeJson(nlohmann::json& j) const {
    if (!PresetBase::writeJson(j)) {
        return false;
    }
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = ambientLightIntensity;
    j["ambientBaseColor"] = ambientBaseColor;
    j["ambientNoGIColor"] = ambientNoGIColor;
    j["eyeLightDiffuseColor"] = eyeLightDiffuseColor;
    j["eyeLightSpecularColor"] = eyeLightSpecularColor;
    j["giDiffuseStrength"] = giDiffuseStrength;
    j["giBackgroundStrength"] = giBackgroundStrength;
    j["tonemapExposure"] = tonemapExposure;
    j["tonemapWhite"] = tonemapWhite;
    j["tonemapBlack"] = tonemapBlack;
    j["minLuminance"] = minLuminance;
    j["luminanceRange"] = luminanceRange;
    j["lumaUpdateTime"] = lumaUpdateTime;
    return true;
}

} // namespace RE64
