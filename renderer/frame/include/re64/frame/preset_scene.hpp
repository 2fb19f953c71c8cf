#pragma once

// A scene preset: the scene-wide lighting and tone-mapping values. A new preset holds the
// renderer's own values, and the renderer carries one built that way with its frames; the library
// serves authoring only. Keys a file leaves out read as 0 (black colours) except
// estimateAmbientLight (true) and ambientLightIntensity (0.03), so a file that omits tonemapWhite
// reads 0, not 1.05.

#include "re64/common/math.hpp"
#include "re64/frame/preset_base.hpp"
#include "re64/frame/preset_library.hpp"

namespace RE64 {

class PresetScene : public PresetBase {
public:
    // Needs none of its own keys.
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool operator==(const PresetScene&) const = default;

    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    float3 ambientBaseColor{0.03f};
    float3 ambientNoGIColor{0.03f};
    float3 eyeLightDiffuseColor{0.008f};
    float3 eyeLightSpecularColor{0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;
};

extern template class PresetLibrary<PresetScene>;

class PresetSceneLibrary : public PresetLibrary<PresetScene> {};

} // namespace RE64
