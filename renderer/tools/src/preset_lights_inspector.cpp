// The lights preset editor: sections of lights in the list, their markers and picking in the 3D
// view, and the selected light's panel with its gizmo, radii and cones.
#include "re64/tools/preset_library_inspector.hpp"

#include "gizmo/gizmo.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace RE64 {

namespace {

using PresetLightMap = std::map<std::string, PresetLights::Light>;

gizmo::Vec3 kitVector(const float3& v) { return {v.x, v.y, v.z}; }
float3 fromKitVector(const gizmo::Vec3& v) { return {v.x, v.y, v.z}; }
bool lightFiniteVector(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The diffuse colour at unit length; a black or broken colour draws white.
gizmo::Color lightMarkerColor(const float3& diffuse) {
    const float size = length(diffuse);
    if (!(size > 0.0f) || !std::isfinite(size)) {
        return gizmo::Color{1.0f, 1.0f, 1.0f, 1.0f};
    }
    return gizmo::Color{diffuse.x / size, diffuse.y / size, diffuse.z / size, 1.0f};
}

// The world size of 1% of the viewport's height at a point.
float lightMarkerRadius(const gizmo::Context& gizmos, const gizmo::Vec3& at) {
    return gizmos.pixelsToWorldSize(at, gizmos.frameData().viewportSize.y * 0.01f);
}

// Adds one to the number the name ends with, in place. False when the carry ran past the first
// character, leaving the digits all zero.
bool countLightNameUp(std::string& name) {
    for (size_t i = name.size(); i > 0; --i) {
        char& c = name[i - 1];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            name.insert(i, "1");
            return true;
        }
        if (c != '9') {
            ++c;
            return true;
        }
        c = '0';
    }
    return false;
}

void lightFloatField(const char* label, float& value, float speed, float minimum, float maximum) {
    ImGui::DragFloat(label, &value, speed, minimum, maximum, "%.3f");
}

void lightVectorField(const char* label, float3& value, float speed) {
    ImGui::DragFloat3(label, &value.x, speed, 0.0f, 0.0f, "%.3f");
}

} // namespace

std::string uniqueLightName(const std::string& base, const PresetLightMap& lights) {
    if (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) {
        std::string name = base;
        for (;;) {
            const bool counted = countLightNameUp(name);
            if (!lights.contains(name)) {
                return name;
            }
            if (!counted) {
                break;
            }
        }
    }
    for (unsigned long long n = 0;; ++n) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "_%03llu", n);
        std::string name = base + suffix;
        if (!lights.contains(name)) {
            return name;
        }
    }
}

PresetLights::Light newPresetLight(const float3& position) {
    PresetLights::Light light;
    interop::PointLight& d = light.description;
    d.position = position;
    d.direction = float3(0.0f, -1.0f, 0.0f);
    d.diffuseColor = float3(1.0f);
    d.attenuationRadius = 500.0f;
    d.pointRadius = 15.0f;
    d.spotFalloffCosine = 1.0f;
    d.spotMaxCosine = 1.0f;
    d.specularColor = float3(0.5f);
    d.shadowOffset = 5.0f;
    d.attenuationExponent = 1.0f;
    d.flickerIntensity = 0.0f;
    d.groupBits = 1;
    light.enabled = true;
    return light;
}

std::vector<LightConeRing> lightConeRings(const interop::PointLight& light, float cosine) {
    const float radius = 0.15f * length(light.direction) * std::tan(std::acos(-cosine));
    std::vector<LightConeRing> rings;
    rings.reserve(20);
    for (int i = 0; i < 20; ++i) {
        rings.push_back({light.position + light.direction * (0.15f * float(i)), radius * float(i)});
    }
    return rings;
}

void PresetLightsLibraryInspector::inspectLibrary(PresetLightsLibrary& library, SDL_Window* window) {
    gizmo::Context& gizmos = gizmo::currentContext();
    gizmos.pushEnableSorting(true);
    inspectList(
        library, "##lightPresets", {},
        [](const std::string& name) {
            return ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap);
        },
        [this](const std::string& name, PresetLights& preset, bool open) {
            if (open) {
                inspectLights(name, preset);
            }
        });
    gizmos.popEnableSorting();
    inspectBottom(library, window, PresetLights());
}

void PresetLightsLibraryInspector::inspectLights(const std::string& presetName, PresetLights& preset) {
    gizmo::Context& gizmos = gizmo::currentContext();
    // Markers and picking need the kit's frame, which the overlay opens with its own.
    const bool viewport = gizmos.inFrame();
    gizmo::Ray ray;
    const bool hasRay = viewport && gizmos.cursorRay(ray);
    ImGui::Indent();
    for (auto& [lightName, light] : preset.lights) {
        if (viewport) {
            const gizmo::Vec3 at = kitVector(light.description.position);
            const float radius = lightMarkerRadius(gizmos, at);
            const bool hovered = hasRay && gizmo::intersects(ray, gizmo::Sphere{at, radius});
            gizmos.setColor(lightMarkerColor(light.description.diffuseColor));
            gizmos.setAlpha(hovered ? 1.0f : 0.5f);
            if (hovered && gizmos.keyPressed(gizmo::Key::Mouse)) {
                selectedPresetName = presetName;
                selectedLightName = lightName;
                lightPicked = true;
            }
            gizmos.drawSphereFilled(at, radius);
            gizmos.setAlpha(1.0f);
        }
        ImGui::PushID(lightName.data(), lightName.data() + lightName.size());
        ImGui::Checkbox("##enabled", &light.enabled);
        ImGui::SameLine();
        const bool selected = selectedPresetName == presetName && selectedLightName == lightName;
        if (ImGui::Selectable(lightName.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            selectedPresetName = presetName;
            selectedLightName = lightName;
        }
        ImGui::PopID();
    }

    if (ImGui::Button("New##light")) {
        const gizmo::FrameData& data = gizmos.frameData();
        float3 position = fromKitVector(data.viewOrigin - data.viewDirection * 150.0f);
        // Without a view the light starts at the world's origin rather than nowhere.
        if (!lightFiniteVector(position)) {
            position = float3();
        }
        const std::string name = uniqueLightName("point_00", preset.lights);
        preset.lights[name] = newPresetLight(position);
        selectedPresetName = presetName;
        selectedLightName = name;
    }
    const bool holdsSelection = selectedPresetName == presetName && preset.lights.contains(selectedLightName);
    ImGui::BeginDisabled(!holdsSelection);
    ImGui::SameLine();
    if (ImGui::Button("Duplicate##light")) {
        const PresetLights::Light copy = preset.lights.at(selectedLightName);
        const std::string name = uniqueLightName(selectedLightName, preset.lights);
        preset.lights[name] = copy;
        selectedLightName = name;
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete##light")) {
        preset.lights.erase(selectedLightName);
        selectedLightName.clear();
        selectedPresetName.clear();
    }
    ImGui::EndDisabled();
    ImGui::Unindent();
}

void PresetLightsLibraryInspector::inspectSelection(PresetLightsLibrary& library) {
    if (selectedPresetName.empty() || selectedLightName.empty()) {
        return;
    }
    const auto presetFound = library.presetMap.find(selectedPresetName);
    if (presetFound == library.presetMap.end() || !presetFound->second.lights.contains(selectedLightName)) {
        return;
    }
    PresetLightMap& lights = presetFound->second.lights;
    const std::string panelId = selectedPresetName + "_" + selectedLightName;

    // The field shows the name cut to its buffer; only a text the user changed renames the light, so
    // a longer name is not cut by merely being shown.
    const std::string shown = cutPresetName(selectedLightName, NameBufferSize - 1);
    char nameBuffer[NameBufferSize] = {};
    std::memcpy(nameBuffer, shown.c_str(), shown.size() + 1);
    ImGui::InputText("Name", nameBuffer, sizeof(nameBuffer));
    const std::string typed(nameBuffer);
    if (typed != shown) {
        if (typed.empty()) {
            ImGui::Text("Please enter a valid name.");
        } else if (lights.contains(typed)) {
            ImGui::Text("That name is already being used.");
        } else {
            auto node = lights.extract(selectedLightName);
            node.key() = typed;
            lights.insert(std::move(node));
            selectedLightName = typed;
        }
    }

    interop::PointLight& d = lights.at(selectedLightName).description;
    ImGui::PushID(panelId.data(), panelId.data() + panelId.size());
    const float largest = std::numeric_limits<float>::max();
    lightVectorField("Position", d.position, 1.0f);
    lightVectorField("Direction", d.direction, 1.0f);
    lightVectorField("Diffuse color", d.diffuseColor, 0.01f);
    lightFloatField("Attenuation radius", d.attenuationRadius, 1.0f, 0.0f, largest);
    lightFloatField("Point radius", d.pointRadius, 1.0f, 0.0f, largest);
    lightFloatField("Spot maximum cosine", d.spotMaxCosine, 0.005f, -1.0f, 1.0f);
    lightFloatField("Spot falloff cosine", d.spotFalloffCosine, 0.005f, -1.0f, d.spotMaxCosine);
    lightVectorField("Specular color", d.specularColor, 0.01f);
    lightFloatField("Shadow offset", d.shadowOffset, 1.0f, 0.0f, largest);
    lightFloatField("Attenuation exponent", d.attenuationExponent, 0.01f, 0.0f, 256.0f);
    lightFloatField("Flicker intensity", d.flickerIntensity, 0.01f, 0.0f, 1.0f);
    int groupBits = static_cast<int32_t>(d.groupBits);
    if (ImGui::InputInt("Group bits", &groupBits, 1, 100)) {
        d.groupBits = static_cast<uint32_t>(groupBits);
    }
    d.spotFalloffCosine = std::min(d.spotFalloffCosine, d.spotMaxCosine);

    gizmo::Context& gizmos = gizmo::currentContext();
    const bool viewport = gizmos.inFrame();
    if (lightPicked) {
        // The click that picked the light must not also grab the gizmo.
        lightPicked = false;
    } else if (viewport) {
        gizmos.setAlpha(1.0f);
        gizmos.gizmoTranslation(gizmo::makeId("GizmoPosition"), &d.position.x, false);
        if (d.spotFalloffCosine < 1.0f || d.spotMaxCosine < 1.0f) {
            const gizmo::Vec3 from = kitVector(d.position);
            const gizmo::Vec3 end = kitVector(d.position + d.direction);
            gizmos.drawLine(from, end, 5.0f, gizmo::Color{0.6f, 0.75f, 0.9f, 1.0f});
            gizmos.setColor(gizmo::Color{0.9f, 0.75f, 0.6f, 1.0f});
            gizmos.drawSphereFilled(end, lightMarkerRadius(gizmos, end));
            const auto drawCone = [&](float cosine) {
                for (const LightConeRing& ring : lightConeRings(d, cosine)) {
                    gizmos.drawCircle(kitVector(ring.centre), kitVector(d.direction), ring.radius);
                }
            };
            if (d.spotMaxCosine < 0.0f) {
                gizmos.setColor(gizmo::Color{1.0f, 0.6f, 0.6f, 1.0f});
                drawCone(d.spotMaxCosine);
            }
            if (d.spotFalloffCosine < 0.0f) {
                gizmos.setColor(gizmo::Color{0.6f, 1.0f, 0.6f, 1.0f});
                drawCone(d.spotFalloffCosine);
            }
        }
    }
    if (viewport) {
        const gizmo::Vec3 at = kitVector(d.position);
        gizmos.setColor(lightMarkerColor(d.diffuseColor));
        gizmos.setAlpha(1.0f);
        gizmos.drawSphere(at, d.attenuationRadius, 64);
        gizmos.setAlpha(0.75f);
        gizmos.drawSphere(at, d.pointRadius, 64);
        gizmos.setAlpha(0.5f);
        gizmos.drawSphere(at, d.shadowOffset, 64);
        gizmos.setAlpha(1.0f);
    }
    ImGui::PopID();
}

} // namespace RE64
