#pragma once

// A material preset: the extra parameters it sets on the draws its draw-call presets match (only the
// members whose bit is on in description.enabledAttributes), the draws' interpolation flag, and the
// lights preset whose enabled lights it places at each draw, scaled and tinted by the draw's
// primitive and environment colours. The renderer applies it whatever its own flag says.

#include "re64/hle/interop_draw.hpp"
#include "re64/frame/preset_base.hpp"
#include "re64/frame/preset_library.hpp"

#include <string>

namespace RE64 {

class PresetMaterial : public PresetBase {
public:
    // False without "description", so the library leaves such a preset out. Missing keys read as
    // the empty name, tints and attenuations 0, scale 1 and interpolation on.
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool operator==(const PresetMaterial&) const = default;

    interop::ExtraParams description = interop::zeroExtraParams();
    std::string lightPresetName; // empty attaches no lights
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;
};

extern template class PresetLibrary<PresetMaterial>;

class PresetMaterialLibrary : public PresetLibrary<PresetMaterial> {};

} // namespace RE64
