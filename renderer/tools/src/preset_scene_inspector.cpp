// The scene preset editor's panel: ambient light, eye light, global illumination and tone mapping.
#include "re64/tools/preset_library_inspector.hpp"

#include <imgui.h>

#include <limits>

namespace RE64 {

namespace {

void sceneFloatField(const char* label, float& value, float minimum, float maximum) {
    ImGui::DragFloat(label, &value, 0.01f, minimum, maximum, "%.3f");
}

void sceneColorField(const char* label, float3& value) {
    ImGui::DragFloat3(label, &value.x, 0.01f, 0.0f, 100.0f, "%.3f");
}

} // namespace

void PresetSceneLibraryInspector::inspectSelection(PresetSceneLibrary& library) {
    if (selectedPresetName.empty()) {
        return;
    }
    const auto found = library.presetMap.find(selectedPresetName);
    if (found == library.presetMap.end()) {
        return;
    }
    PresetScene& scene = found->second;
    const std::string id = selectedPresetName;
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::Checkbox("Estimate Ambient", &scene.estimateAmbientLight);
    if (scene.estimateAmbientLight) {
        sceneFloatField("Ambient Intensity", scene.ambientLightIntensity, 0.0f, std::numeric_limits<float>::max());
    } else {
        sceneColorField("Ambient Base Color", scene.ambientBaseColor);
        sceneColorField("Ambient No GI Color", scene.ambientNoGIColor);
    }
    sceneColorField("Eye Light Diffuse Color", scene.eyeLightDiffuseColor);
    sceneColorField("Eye Light Specular Color", scene.eyeLightSpecularColor);
    sceneFloatField("GI Diffuse Strength", scene.giDiffuseStrength, 0.0f, 100.0f);
    sceneFloatField("GI Background Strength", scene.giBackgroundStrength, 0.0f, 100.0f);
    sceneFloatField("Exposure", scene.tonemapExposure, 0.0f, 20.0f);
    sceneFloatField("White Point", scene.tonemapWhite, 0.0f, 10.0f);
    sceneFloatField("Black Level", scene.tonemapBlack, 0.0f, 10.0f);
    sceneFloatField("Eye Adaption Minimum", scene.minLuminance, -20.0f, 20.0f);
    sceneFloatField("Eye Adaption Range", scene.luminanceRange, -20.0f, 20.0f);
    sceneFloatField("Eye Adaption Update Time", scene.lumaUpdateTime, 0.0f, 4.0f);
    ImGui::PopID();
}

} // namespace RE64
