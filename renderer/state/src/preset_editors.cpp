// The windows of the preset editors.
#include "re64/state/preset_editors.hpp"

#include "re64/state/state.hpp"

#include <imgui.h>

#include <string>

namespace RE64 {

namespace {

// Side by side when first shown; the overlay's layout file keeps where the user moves them.
const ImVec2 DrawCallWindowPos(40.0f, 440.0f);
const ImVec2 DrawCallWindowSize(760.0f, 420.0f);
const ImVec2 LibrariesWindowPos(820.0f, 440.0f);
const ImVec2 LibrariesWindowSize(620.0f, 420.0f);

template <typename Body> void presetLibraryTab(const char* label, Body body) {
    if (ImGui::BeginTabItem(label)) {
        body();
        ImGui::EndTabItem();
    }
}

// The list and bottom bar on the left half, the selected preset's panel on the right.
template <typename List, typename Panel> void presetLibrarySides(const char* id, List list, Panel panel) {
    ImGui::PushID(id);
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f, 0.0f), false);
    list();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##panel", ImVec2(0.0f, 0.0f), false);
    panel();
    ImGui::EndChild();
    ImGui::PopID();
}

} // namespace

void inspectPresetEditors(State& state, SDL_Window* window) {
    PresetDrawCallLibraryInspector& drawCalls = state.drawCallPresetsInspector;
    ImGui::SetNextWindowPos(DrawCallWindowPos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(DrawCallWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin(drawCalls.windowName)) {
        // The list on the left half, the selected preset on the right.
        ImGui::BeginChild("##drawCallLibraryList", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f, 0.0f), false);
        drawCalls.inspectLibrary(state.drawCallPresets, window, state.replacementTextureCache);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##drawCallPresetPanel", ImVec2(0.0f, 0.0f), false);
        drawCalls.inspectSelection(state.drawCallPresets, state.materialPresets);
        ImGui::EndChild();
    }
    ImGui::End();

    // The other kinds share one window, a tab each, with the list on the left and the selected
    // preset's panel on the right.
    ImGui::SetNextWindowPos(LibrariesWindowPos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(LibrariesWindowSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Preset libraries") && ImGui::BeginTabBar("##presetLibraries")) {
        presetLibraryTab("Materials", [&] {
            PresetMaterialLibraryInspector& materials = state.materialPresetsInspector;
            presetLibrarySides(
                "##materialLibrary", [&] { materials.inspectLibrary(state.materialPresets, window); },
                [&] {
                    // The draw-call library keeps copies of the materials it matched: the edited one
                    // replaces its copy, so the next full sync draws with it.
                    if (materials.inspectSelection(state.materialPresets, state.lightsPresets)) {
                        const std::string& name = materials.selectedPresetName;
                        state.drawCallPresets.updateMaterialInCache(name, state.materialPresets.presetMap.at(name));
                    }
                });
        });
        presetLibraryTab("Lights", [&] {
            presetLibrarySides(
                "##lightsLibrary", [&] { state.lightsPresetsInspector.inspectLibrary(state.lightsPresets, window); },
                [&] { state.lightsPresetsInspector.inspectSelection(state.lightsPresets); });
        });
        presetLibraryTab("Scenes", [&] {
            presetLibrarySides(
                "##sceneLibrary", [&] { state.scenePresetsInspector.inspectLibrary(state.scenePresets, window); },
                [&] { state.scenePresetsInspector.inspectSelection(state.scenePresets); });
        });
        ImGui::EndTabBar();
    }
    ImGui::End();
}

} // namespace RE64
