// The material preset editor's panel: a row per shading parameter switched on and off, the lights
// preset with its tints, and the interpolation flag.
#include "re64/tools/preset_library_inspector.hpp"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace RE64 {

namespace {

enum class MaterialWidget { Float, Float3, Float4, Integer };

struct MaterialRow {
    const char* label;
    uint32_t bit;
    size_t offset; // of the field in interop::ExtraParams
    MaterialWidget widget;
    float speed;
    float minimum;
    float maximum;
};

using MaterialParams = interop::ExtraParams;

// rspLightDiffuseMix has no row: its bit and value stay as the preset was made or loaded.
const MaterialRow MaterialRows[] = {
    {"Ignore normal factor", MaterialParams::IgnoreNormalFactorBit, offsetof(MaterialParams, ignoreNormalFactor),
     MaterialWidget::Float, 1.0f, 0.0f, 1.0f},
    {"UV detail scale", MaterialParams::UVDetailScaleBit, offsetof(MaterialParams, uvDetailScale),
     MaterialWidget::Float, 0.01f, -50.0f, 50.0f},
    {"Reflection factor", MaterialParams::ReflectionFactorBit, offsetof(MaterialParams, reflectionFactor),
     MaterialWidget::Float, 0.01f, 0.0f, 1.0f},
    {"Reflection fresnel factor", MaterialParams::ReflectionFresnelFactorBit,
     offsetof(MaterialParams, reflectionFresnelFactor),
     MaterialWidget::Float, 0.01f, 0.0f, 1.0f},
    {"Roughness factor", MaterialParams::RoughnessFactorBit, offsetof(MaterialParams, roughnessFactor),
     MaterialWidget::Float, 0.001f, 0.0f, 1.0f},
    {"Refraction factor", MaterialParams::RefractionFactorBit, offsetof(MaterialParams, refractionFactor),
     MaterialWidget::Float, 0.01f, 0.0f, 2.0f},
    {"Shadow catcher factor", MaterialParams::ShadowCatcherFactorBit, offsetof(MaterialParams, shadowCatcherFactor),
     MaterialWidget::Float, 0.01f, 0.0f, 1.0f},
    {"Specular color", MaterialParams::SpecularColorBit, offsetof(MaterialParams, specularColor),
     MaterialWidget::Float3, 0.01f, 0.0f, 100.0f},
    {"Specular exponent", MaterialParams::SpecularExponentBit, offsetof(MaterialParams, specularExponent),
     MaterialWidget::Float, 0.1f, 0.0f, 1000.0f},
    {"Solid alpha multiplier", MaterialParams::SolidAlphaMultiplierBit, offsetof(MaterialParams, solidAlphaMultiplier),
     MaterialWidget::Float, 0.01f, 0.0f, 10.0f},
    {"Shadow alpha multiplier", MaterialParams::ShadowAlphaMultiplierBit,
     offsetof(MaterialParams, shadowAlphaMultiplier),
     MaterialWidget::Float, 0.01f, 0.0f, 10.0f},
    {"Depth order bias", MaterialParams::DepthOrderBiasBit, offsetof(MaterialParams, depthOrderBias),
     MaterialWidget::Float, 0.01f, -10000.0f, 10000.0f},
    {"Depth decal bias", MaterialParams::DepthDecalBiasBit, offsetof(MaterialParams, depthDecalBias),
     MaterialWidget::Float, 0.01f, 0.0f, 1000.0f},
    {"Shadow ray bias", MaterialParams::ShadowRayBiasBit, offsetof(MaterialParams, shadowRayBias),
     MaterialWidget::Float, 1.0f, 0.0f, 1000.0f},
    {"Self light", MaterialParams::SelfLightBit, offsetof(MaterialParams, selfLight),
     MaterialWidget::Float3, 0.01f, 0.0f, 10.0f},
    {"Diffuse color mix", MaterialParams::DiffuseColorMixBit, offsetof(MaterialParams, diffuseColorMix),
     MaterialWidget::Float4, 0.01f, 0.0f, 1.0f},
    {"Light group mask bits", MaterialParams::LightGroupMaskBitsBit, offsetof(MaterialParams, lightGroupMaskBits),
     MaterialWidget::Integer, 0.0f, 0.0f, 0.0f},
};

bool materialValueField(const MaterialRow& row, MaterialParams& params) {
    void* field = reinterpret_cast<unsigned char*>(&params) + row.offset;
    switch (row.widget) {
    case MaterialWidget::Float:
        return ImGui::DragFloat("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    case MaterialWidget::Float3:
        return ImGui::DragFloat3("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    case MaterialWidget::Float4:
        return ImGui::DragFloat4("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    case MaterialWidget::Integer: {
        const int step = 1, fastStep = 100;
        return ImGui::InputScalar("##value", ImGuiDataType_S32, field, &step, &fastStep);
    }
    }
    return false;
}

bool materialAttributeRow(const MaterialRow& row, MaterialParams& params) {
    bool changed = false;
    ImGui::PushID(row.label);
    bool on = (params.enabledAttributes & row.bit) != 0;
    if (ImGui::Checkbox("", &on)) {
        params.enabledAttributes = on ? params.enabledAttributes | row.bit : params.enabledAttributes & ~row.bit;
        changed = true;
    }
    ImGui::SameLine();
    if (on) {
        ImGui::Text("%s", row.label);
        ImGui::SameLine();
        changed |= materialValueField(row, params);
    } else {
        ImGui::TextDisabled("%s", row.label);
    }
    ImGui::PopID();
    return changed;
}

bool materialLightField(const char* label, const char* id, float& value, float speed, float maximum) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    return ImGui::DragFloat(id, &value, speed, 0.0f, maximum, "%.3f");
}

} // namespace

bool PresetMaterialLibraryInspector::inspectSelection(PresetMaterialLibrary& library,
                                                      const PresetLightsLibrary& lights) {
    if (selectedPresetName.empty()) {
        return false;
    }
    const auto found = library.presetMap.find(selectedPresetName);
    if (found == library.presetMap.end()) {
        return false;
    }
    PresetMaterial& material = found->second;
    bool changed = false;
    const std::string id = selectedPresetName;
    ImGui::PushID(id.data(), id.data() + id.size());
    for (const MaterialRow& row : MaterialRows) {
        changed |= materialAttributeRow(row, material.description);
    }

    ImGui::NewLine();
    if (ImGui::BeginCombo("Light preset", material.lightPresetName.c_str())) {
        if (ImGui::Selectable("Clear")) {
            material.lightPresetName.clear();
            changed = true;
        }
        for (const auto& [name, preset] : lights.presetMap) {
            const bool selected = name == material.lightPresetName;
            if (ImGui::Selectable(name.c_str(), selected)) {
                material.lightPresetName = name;
                changed = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    if (!material.lightPresetName.empty()) {
        const float largest = std::numeric_limits<float>::max();
        changed |= materialLightField("Light scale", "##lightScale", material.lightScale, 0.5f, largest);
        changed |= materialLightField("Light prim color tint", "##lightPrimColorTint", material.lightPrimColorTint,
                                      0.01f, 1.0f);
        changed |= materialLightField("Light prim alpha attenuation", "##lightPrimAlphaAttenuation",
                                      material.lightPrimAlphaAttenuation, 0.01f, 1.0f);
        changed |= materialLightField("Light env color tint", "##lightEnvColorTint", material.lightEnvColorTint,
                                      0.01f, 1.0f);
        changed |= materialLightField("Light env alpha attenuation", "##lightEnvAlphaAttenuation",
                                      material.lightEnvAlphaAttenuation, 0.01f, 1.0f);
    }
    ImGui::Text("Interpolation");
    ImGui::SameLine();
    changed |= ImGui::Checkbox("##enabled", &material.interpolationEnabled);
    ImGui::PopID();
    return changed;
}

} // namespace RE64
