#include "re64/state/extra_params_pass.hpp"

#include "re64/frame/draw_call_key.hpp"
#include "re64/frame/extra_params.hpp"
#include "re64/tools/preset_lookup.hpp"
#include "re64/frame/workload.hpp"

namespace RE64 {

namespace {

void appendEnabledLights(std::vector<interop::PointLight>& lights, const PresetLights& preset) {
    for (const auto& [name, light] : preset.lights) {
        if (light.enabled) {
            lights.push_back(light.description);
        }
    }
}

// The translation row of the call's largest world transform; none when the index is past the list.
float3 callTranslation(const DrawCall& call, const DrawData& data) {
    if (call.maxWorldIndex >= data.worldTransforms.size()) {
        return {};
    }
    const float* m = data.worldTransforms[call.maxWorldIndex].m;
    return {m[12], m[13], m[14]};
}

void applyMaterial(Workload& workload, GameCall& gameCall, const PresetMaterial& material,
                   const std::map<std::string, PresetLights>& lightPresets) {
    applyMaterialAttributes(gameCall.extraParams, material.description);
    gameCall.interpolationEnabled = material.interpolationEnabled ? 1 : 0;
    if (material.lightPresetName.empty()) {
        return;
    }
    const auto preset = lightPresets.find(material.lightPresetName);
    if (preset == lightPresets.end()) {
        return;
    }
    const DrawCall& call = gameCall.callDesc;
    MaterialLightPlacement placement;
    placement.scale = material.lightScale;
    placement.translation = callTranslation(call, workload.drawData);
    placement.primColorTint = material.lightPrimColorTint;
    placement.primAlphaAttenuation = material.lightPrimAlphaAttenuation;
    placement.envColorTint = material.lightEnvColorTint;
    placement.envAlphaAttenuation = material.lightEnvAlphaAttenuation;
    // A material brings its preset's lights whether or not the preset itself is switched on.
    for (const auto& [name, light] : preset->second.lights) {
        if (light.enabled) {
            workload.pointLights.push_back(placeMaterialLight(light.description, placement, call.rdpParams.primColor,
                                                              call.rdpParams.envColor));
        }
    }
}

} // namespace

void describeExtraParams(Workload& workload, const ExtraParamsPassSettings& settings, PresetLookup* presets) {
    static const std::map<std::string, PresetLights> noLightPresets;
    const std::map<std::string, PresetLights>& lightPresets =
        presets != nullptr ? presets->lightPresets() : noLightPresets;
    for (const auto& [name, preset] : lightPresets) {
        if (preset.enabled) {
            appendEnabledLights(workload.pointLights, preset);
        }
    }

    DrawData& data = workload.drawData;
    forEachProjection(workload, [&](uint32_t, uint32_t, FramebufferPair&, Projection& projection) {
        for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
            GameCall& gameCall = projection.gameCalls[c];
            gameCall.extraParams = defaultExtraParams(gameCall.callDesc.otherMode.L, settings.rspLightDiffuseMix);
            if (presets != nullptr) {
                const DrawCallKey key = DrawCallKey::fromDrawCall(gameCall.callDesc, data);
                for (const PresetMaterial* material : presets->findMaterialsInCache(key)) {
                    applyMaterial(workload, gameCall, *material, lightPresets);
                }
            }
            data.extraParams.push_back(gameCall.extraParams);
        }
        if (projection.type == Projection::Type::Perspective && settings.sunLight) {
            projection.addPointLight(projection.lightManager.estimatedSunLight(settings.sunIntensity,
                                                                               settings.sunDistance));
        }
    });
}

} // namespace RE64
