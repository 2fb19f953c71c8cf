// The windows of the preset editors.
#include "re64/preset_editors.hpp"

#include "re64/state.hpp"

#include <imgui.h>

namespace RE64 {

namespace {

// A window of its own per library; a collapsed one draws nothing.
template <typename Body> void presetEditorWindow(const char* title, Body body) {
    ImGui::SetNextWindowSize(ImVec2(760.0f, 420.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title)) {
        body();
    }
    ImGui::End();
}

} // namespace

void inspectPresetEditors(State& state, SDL_Window* window) {
    PresetDrawCallLibraryInspector& drawCalls = state.drawCallPresetsInspector;
    presetEditorWindow(drawCalls.windowName, [&] {
        // The list on the left half, the selected preset on the right.
        ImGui::BeginChild("##drawCallLibraryList", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f, 0.0f), false);
        drawCalls.inspectLibrary(state.drawCallPresets, window, state.replacementTextureCache);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##drawCallPresetPanel", ImVec2(0.0f, 0.0f), false);
        drawCalls.inspectSelection(state.drawCallPresets, state.materialPresets);
        ImGui::EndChild();
    });
    // The other kinds' panels come with their own editors; until then their lists fill the window.
    presetEditorWindow("Material library", [&] { state.materialPresetsInspector.inspectLibrary(state.materialPresets, window); });
    presetEditorWindow("Lights library", [&] { state.lightsPresetsInspector.inspectLibrary(state.lightsPresets, window); });
    presetEditorWindow("Scene library", [&] { state.scenePresetsInspector.inspectLibrary(state.scenePresets, window); });
}

} // namespace RE64
