#pragma once

// What the full sync reads of the frame state's preset libraries: the lights library's presets and
// the draw-call library's cached materials, looked up in the material library it copies from. The
// libraries are the frame state's and outlive this view of them.

#include "re64/tools/preset_draw_call_library.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_lookup.hpp"
#include "re64/tools/preset_material.hpp"

namespace RE64 {

class PresetLibraryLookup final : public PresetLookup {
public:
    PresetLibraryLookup(PresetDrawCallLibrary& drawCalls, const PresetMaterialLibrary& materials,
                        const PresetLightsLibrary& lights)
        : drawCalls(drawCalls), materials(materials), lights(lights) {}

    const std::map<std::string, PresetLights>& lightPresets() const override { return lights.presetMap; }
    Materials findMaterialsInCache(const DrawCallKey& key) override {
        return drawCalls.findMaterialsInCache(key, materials);
    }

private:
    PresetDrawCallLibrary& drawCalls;
    const PresetMaterialLibrary& materials;
    const PresetLightsLibrary& lights;
};

} // namespace RE64
