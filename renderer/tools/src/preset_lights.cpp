#include "re64/tools/preset_lights.hpp"

#include "re64/tools/interop_json.hpp"
#include "re64/tools/preset_library_io.hpp"

#include <nlohmann/json.hpp>

namespace RE64 {

template class PresetLibrary<PresetLights>;

bool PresetLights::readJson(const nlohmann::json& j) {
    if (!PresetBase::readJson(j)) {
        return false;
    }
    const auto found = j.find("lights");
    if (found == j.end()) {
        return false;
    }
    for (const nlohmann::json& entry : *found) {
        requireJsonObject(entry);
        std::string name = entry.at("name").get<std::string>();
        if (name.empty()) {
            continue;
        }
        Light light;
        light.description = entry.at("description").get<interop::PointLight>();
        light.enabled = entry.at("enabled").get<bool>();
        lights.insert_or_assign(std::move(name), light);
    }
    return true;
}

bool PresetLights::writeJson(nlohmann::json& j) const {
    if (!PresetBase::writeJson(j)) {
        return false;
    }
    for (const auto& [name, light] : lights) {
        nlohmann::json entry;
        entry["name"] = name;
        entry["description"] = light.description;
        entry["enabled"] = light.enabled;
        j["lights"].push_back(std::move(entry));
    }
    return true;
}

} // namespace RE64
