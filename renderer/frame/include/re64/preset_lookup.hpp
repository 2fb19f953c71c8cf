#pragma once

// What the full sync reads from the developer tools' presets: the light presets by name, and the
// materials of the draw-call presets that match a call. The preset libraries implement
// PresetLookup; a frame state without one gives every call its default extra parameters and adds
// no preset light. The records hold only the fields the full sync reads.

#include "re64/draw_call_key.hpp"
#include "re64/interop_draw.hpp"
#include "re64/point_light.hpp"

#include <map>
#include <span>
#include <string>

namespace RE64 {

struct PresetLights {
    struct Light {
        interop::PointLight description;
        bool enabled = true;
    };

    bool enabled = true;
    std::map<std::string, Light> lights; // walked in key order
};

struct PresetMaterial {
    // Only the members whose bit is set in enabledAttributes override a call's.
    interop::ExtraParams description;
    // A light preset whose enabled lights come along with the material, placed at the call.
    std::string lightPresetName;
    float lightScale = 1.0f;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    bool interpolationEnabled = true;
};

class PresetLookup {
public:
    virtual ~PresetLookup() = default;

    // Every light preset by name, walked in key order.
    virtual const std::map<std::string, PresetLights>& lightPresets() const = 0;
    // The cached materials whose draw-call presets match the key, in the order they apply. The
    // range stays valid until the next call.
    virtual std::span<const PresetMaterial> findMaterialsInCache(const DrawCallKey& key) const = 0;
};

} // namespace RE64
