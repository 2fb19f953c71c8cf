#pragma once

// A lights preset: named point and spot lights that a material brings to the draws it matches. The
// renderer takes each light whose own flag is on; the preset's flag is stored and saved only.
// In the library file a preset adds "lights", an array of {"name", "description", "enabled"} in
// name order, left out when the preset has no lights.

#include "re64/frame/point_light.hpp"
#include "re64/frame/preset_base.hpp"
#include "re64/frame/preset_library.hpp"

#include <map>
#include <string>

namespace RE64 {

class PresetLights : public PresetBase {
public:
    struct Light {
        interop::PointLight description;
        bool enabled = true;

        bool operator==(const Light&) const = default;
    };

    // False without "lights", so the library leaves such a preset out; "lights" null or [] reads as
    // none. Lights read merge into those the preset holds; an entry named "" is skipped, and one
    // without "name", "description" or "enabled" raises the JSON library's out-of-range error.
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool operator==(const PresetLights&) const = default;

    std::map<std::string, Light> lights; // walked in name order
};

extern template class PresetLibrary<PresetLights>;

class PresetLightsLibrary : public PresetLibrary<PresetLights> {};

} // namespace RE64
