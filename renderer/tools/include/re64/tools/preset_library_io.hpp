#pragma once

// The library reader and writer; included by the source that instantiates a kind's library.

#include "re64/tools/preset_json.hpp"
#include "re64/frame/preset_library.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace RE64 {

template <typename T> void PresetLibrary<T>::readJson(const nlohmann::json& document) {
    if (document.is_null()) {
        return; // how an empty library is saved
    }
    requireJsonObject(document);
    const auto presets = document.find("presets");
    if (presets == document.end()) {
        return;
    }
    // An array's elements in order, an object's values in key order, nothing for null, and any
    // other value once, as itself.
    for (const nlohmann::json& element : *presets) {
        requireJsonObject(element);
        const auto name = element.find("name");
        if (name == element.end()) {
            continue;
        }
        std::string presetName = name->template get<std::string>();
        if (presetName.empty()) {
            continue;
        }
        T preset;
        if (preset.readJson(element)) {
            presetMap.insert_or_assign(std::move(presetName), std::move(preset));
        }
    }
}

template <typename T> void PresetLibrary<T>::writeJson(nlohmann::json& document) const {
    for (const auto& [name, preset] : presetMap) {
        nlohmann::json element;
        element["name"] = name;
        preset.writeJson(element);
        document["presets"].push_back(std::move(element));
    }
}

} // namespace RE64
