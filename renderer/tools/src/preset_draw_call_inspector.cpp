// The draw-call preset editor: the prompt from the render debugger, the list with its hover and
// scroll handling, the detail panel, and the upkeep of the library's material cache.
#include "re64/tools/preset_library_inspector.hpp"

#include "re64/hle/draw_status.hpp"

#include <imgui.h>

#include <cstdint>
#include <string>

namespace RE64 {

namespace {

uint64_t drawCallAttributeBit(DrawAttribute attribute) { return uint64_t(1) << static_cast<uint32_t>(attribute); }

// A checkbox bound to one attribute bit of the mask and the row's label, dimmed while off. True
// while the comparison is on; `changed` is raised when the box was toggled.
bool drawCallSwitchRow(const char* label, DrawCallMask& mask, DrawAttribute attribute, bool& changed) {
    ImGui::PushID(label);
    bool on = mask.compares(attribute);
    if (ImGui::Checkbox("##Checkbox", &on)) {
        if (on) {
            mask.attribute |= drawCallAttributeBit(attribute);
        } else {
            mask.attribute &= ~drawCallAttributeBit(attribute);
        }
        changed = true;
    }
    ImGui::SameLine();
    if (on) {
        ImGui::Text("%s", label);
    } else {
        ImGui::TextDisabled("%s", label);
    }
    ImGui::PopID();
    return on;
}

bool drawCallWordField(const char* label, uint32_t& value) {
    ImGui::SetNextItemWidth(120.0f);
    return ImGui::DragScalar(label, ImGuiDataType_U32, &value, 1.0f);
}

} // namespace

PresetDrawCallLibraryInspector::PresetDrawCallLibraryInspector() { newPreset.mask.defaultAll(); }

void PresetDrawCallLibraryInspector::promptForNew(const DrawCallKey& key) {
    newPreset.key = key;
    newPreset.mask.defaultAll();
    promptNew = true;
    // Without an overlay frame there is no window to bring forward.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::SetWindowCollapsed(windowName, false);
        ImGui::SetWindowFocus(windowName);
    }
}

void PresetDrawCallLibraryInspector::highlightDrawCallIngame(const std::string&, const PresetDrawCallLibrary&,
                                                             const TextureCache*) {}

void PresetDrawCallLibraryInspector::inspectLibrary(PresetDrawCallLibrary& library, SDL_Window* window,
                                                    const TextureCache* textureCache) {
    const bool listChanged = inspectList(library, "##drawCallPresets", [&](const std::string& name) {
        if (scrollToSelection && name == selectedPresetName) {
            ImGui::SetScrollHereY(0.0f);
            scrollToSelection = false;
        }
        if (ImGui::IsItemHovered()) {
            highlightDrawCallIngame(name, library, textureCache);
        }
    });
    if (promptNew) {
        openCreatePopup();
        promptNew = false;
    }
    if (inspectBottom(library, window, newPreset)) {
        // The prompt's key served its one creation; the comparisons stay on for the next.
        newPreset.key = DrawCallKey{};
        library.clearCache();
    } else if (listChanged) {
        library.clearCache();
    }
}

void PresetDrawCallLibraryInspector::inspectSelection(PresetDrawCallLibrary& library,
                                                      const PresetMaterialLibrary& materials) {
    if (selectedPresetName.empty()) {
        return;
    }
    const auto found = library.presetMap.find(selectedPresetName);
    if (found == library.presetMap.end()) {
        return;
    }
    // A click in the duplicate list changes the selection; the panel goes on with this one.
    const std::string name = selectedPresetName;
    PresetDrawCall& preset = found->second;
    DrawCallKey& key = preset.key;
    bool changed = false;
    ImGui::PushID(name.data(), name.data() + name.size());

    if (drawCallSwitchRow("Texture hashes", preset.mask, DrawAttribute::Texture, changed)) {
        ImGui::Indent();
        // Only the first two slots; the others keep what the preset was made or loaded with.
        for (int slot = 0; slot < 2; slot++) {
            ImGui::PushID(slot);
            changed |= ImGui::DragScalar("Hash", ImGuiDataType_U64, &key.tmemHashes[size_t(slot)], 1.0f);
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    if (drawCallSwitchRow("Combine", preset.mask, DrawAttribute::Combine, changed)) {
        ImGui::SameLine();
        changed |= drawCallWordField("##colorCombinerL", key.combineL);
        ImGui::SameLine();
        changed |= drawCallWordField("##colorCombinerH", key.combineH);
    }
    if (drawCallSwitchRow("Other mode", preset.mask, DrawAttribute::OtherMode, changed)) {
        ImGui::SameLine();
        changed |= drawCallWordField("##otherModeL", key.otherModeL);
        ImGui::SameLine();
        changed |= drawCallWordField("##otherModeH", key.otherModeH);
    }
    if (drawCallSwitchRow("Geometry mode", preset.mask, DrawAttribute::GeometryMode, changed)) {
        ImGui::SameLine();
        changed |= drawCallWordField("##geometryMode", key.geometryMode);
    }

    if (ImGui::BeginCombo("Material preset", preset.materialPresetName.c_str())) {
        if (ImGui::Selectable("Clear")) {
            preset.materialPresetName.clear();
            changed = true;
        }
        for (const auto& [materialName, material] : materials.presetMap) {
            // A material may be named "Clear" too.
            ImGui::PushID(materialName.data(), materialName.data() + materialName.size());
            const bool chosen = materialName == preset.materialPresetName;
            if (ImGui::Selectable(materialName.c_str(), chosen)) {
                preset.materialPresetName = materialName;
                changed = true;
            }
            if (chosen) {
                ImGui::SetItemDefaultFocus();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    bool listed = false;
    for (const auto& [otherName, other] : library.presetMap) {
        if (otherName == name || !(other.key == key)) {
            continue;
        }
        if (!listed) {
            ImGui::NewLine();
            ImGui::Text("Duplicate calls:");
            ImGui::Indent();
            listed = true;
        }
        if (ImGui::Selectable(otherName.c_str())) {
            selectedPresetName = otherName;
            scrollToSelection = true;
            break;
        }
    }
    if (listed) {
        ImGui::Unindent();
    }
    ImGui::PopID();

    // Choosing another preset in the duplicate list changes nothing the cache depends on.
    if (changed) {
        library.clearCache();
    }
}

} // namespace RE64
