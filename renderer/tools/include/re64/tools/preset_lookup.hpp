#pragma once

// What the full sync reads from the developer tools' presets: the light presets by name, and the
// materials of the draw-call presets that match a call. The frame state's preset libraries give it
// through PresetLibraryLookup; a frame state without a lookup gives every call its default extra
// parameters and adds no preset light.

#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_material.hpp"

#include <map>
#include <span>
#include <string>

namespace RE64 {

class PresetLookup {
public:
    // Pointers to the cached materials, handed out in place: nothing is copied per draw call.
    using Materials = std::span<const PresetMaterial* const>;

    virtual ~PresetLookup() = default;

    // Every light preset by name, walked in key order.
    virtual const std::map<std::string, PresetLights>& lightPresets() const = 0;
    // The cached materials whose draw-call presets match the key, in the order they apply. Evaluates
    // and caches on the first request of a key hash. The range stays valid until the next call.
    virtual Materials findMaterialsInCache(const DrawCallKey& key) = 0;
};

} // namespace RE64
