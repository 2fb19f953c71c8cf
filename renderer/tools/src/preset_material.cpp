#include "re64/tools/preset_material.hpp"

#include "preset_fields.hpp"
#include "re64/tools/interop_json.hpp"
#include "re64/tools/preset_library_io.hpp"

#include <nlohmann/json.hpp>

namespace RE64 {

template class PresetLibrary<PresetMaterial>;

bool PresetMaterial::readJson(const nlohmann::json& j) {
    if (!PresetBase::readJson(j)) {
        return false;
    }
    const auto found = j.find("description");
    if (found == j.end()) {
        return false;
    }
    interop::ExtraParams read = interop::zeroExtraParams();
    from_json(*found, read);
    description = read;
    lightPresetName = readKey(j, "lightPresetName", std::string());
    lightPrimColorTint = readKey(j, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = readKey(j, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = readKey(j, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = readKey(j, "lightEnvAlphaAttenuation", 0.0f);
    lightScale = readKey(j, "lightScale", 1.0f);
    interpolationEnabled = readKey(j, "interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(nlohmann::json& j) const {
    if (!PresetBase::writeJson(j)) {
        return false;
    }
    j["description"] = description;
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = lightPrimColorTint;
    j["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    j["lightEnvColorTint"] = lightEnvColorTint;
    j["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    j["lightScale"] = lightScale;
    j["interpolationEnabled"] = interpolationEnabled;
    return true;
}

} // namespace RE64
