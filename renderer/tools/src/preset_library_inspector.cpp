// The frame every preset editor shares: the list with its per-row deletion confirmation, the bottom
// bar, the name popup, and loading and saving library files.
#include "re64/tools/preset_library_inspector.hpp"

#include "re64/tools/file_dialog.hpp"
#include "re64/tools/preset_json.hpp"

#include <filebytes/read_file.hpp>
#include <filebytes/replace_file.hpp>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <utility>
#include <vector>

namespace RE64 {

namespace {

// What each kind gives the shared list: its child id and the preset "New preset" copies.
template <typename T> struct PresetEditorKind;

template <> struct PresetEditorKind<PresetDrawCall> {
    static constexpr const char* listId = "##drawCallPresets";
    static PresetDrawCall presetTemplate() {
        PresetDrawCall preset;
        preset.mask.defaultAll();
        return preset;
    }
};

template <> struct PresetEditorKind<PresetLights> {
    static constexpr const char* listId = "##lightPresets";
    static PresetLights presetTemplate() { return PresetLights(); }
};

template <> struct PresetEditorKind<PresetMaterial> {
    static constexpr const char* listId = "##materialPresets";
    static PresetMaterial presetTemplate() { return PresetMaterial(); }
};

template <> struct PresetEditorKind<PresetScene> {
    static constexpr const char* listId = "##scenePresets";
    static PresetScene presetTemplate() { return PresetScene(); }
};

std::vector<FileFilter> presetLibraryFilters() { return {FileFilter{"JSON", "json"}}; }

// Names are byte strings and may hold any byte, NUL included, so ids take the whole string.
void pushPresetNameId(const std::string& name) { ImGui::PushID(name.data(), name.data() + name.size()); }

} // namespace

std::string cutPresetName(std::string_view name, size_t maxBytes) {
    size_t length = std::min(name.size(), maxBytes);
    // A cut inside a character would leave its lead bytes without their continuation bytes.
    if (length < name.size()) {
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return std::string(name.substr(0, length));
}

template <typename T, typename L> void PresetLibraryInspector<T, L>::inspectLibrary(L& library, SDL_Window* window) {
    inspectList(library, PresetEditorKind<T>::listId, {});
    inspectBottom(library, window, PresetEditorKind<T>::presetTemplate());
}

template <typename T, typename L>
bool PresetLibraryInspector<T, L>::inspectList(L& library, const char* listId, const RowHook& afterLabel,
                                               const RowLabel& label, const RowBody& body) {
    bool changed = false;
    // 64 pixels stay free for the bottom bar below the list.
    ImGui::BeginChild(listId, ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 64.0f), false);
    for (auto& [name, preset] : library.presetMap) {
        pushPresetNameId(name);
        if (ImGui::Checkbox("##enabled", &preset.enabled)) {
            changed = true;
        }
        ImGui::SameLine();
        bool labelResult = false;
        if (label) {
            labelResult = label(name);
        } else if (ImGui::Selectable(name.c_str(), name == selectedPresetName, ImGuiSelectableFlags_AllowItemOverlap)) {
            selectedPresetName = name;
        }
        if (afterLabel) {
            afterLabel(name);
        }
        ImGui::SameLine(ImGui::GetWindowWidth() - 130.0f);
        if (ImGui::Button("Rename##preset")) {
            openNamePopup = true;
            selectedPresetName = name;
            const std::string shown = cutPresetName(name, NameBufferSize - 1);
            std::memcpy(newPresetName, shown.c_str(), shown.size() + 1);
            changed = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Delete##preset")) {
            ImGui::OpenPopup(deletePopupId);
        }
        // Opened in the row's id scope: every row has a confirmation of its own.
        if (ImGui::BeginPopupModal(deletePopupId)) {
            ImGui::Text("Are you sure you want to delete this preset?");
            if (ImGui::Button("OK##deletePopup")) {
                ImGui::CloseCurrentPopup();
                presetToDelete = name;
                changed = true;
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel##deletePopup")) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
        if (body) {
            body(name, preset, labelResult);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    return changed;
}

template <typename T, typename L> void PresetLibraryInspector<T, L>::openCreatePopup() {
    ImGui::OpenPopup(newPresetPopupId);
    selectedPresetName.clear();
    newPresetName[0] = '\0';
}

template <typename T, typename L>
bool PresetLibraryInspector<T, L>::inspectBottom(L& library, SDL_Window*, const T& presetTemplate) {
    bool changed = false;
    // A deletion confirmed in this frame's list, applied now that the list is drawn.
    if (!presetToDelete.empty()) {
        library.presetMap.erase(presetToDelete);
        if (selectedPresetName == presetToDelete) {
            selectedPresetName.clear();
        }
        presetToDelete.clear();
        changed = true;
    }

    ImGui::NewLine();
    const bool newPressed = ImGui::Button("New preset");
    ImGui::SameLine();
    const bool loadPressed = ImGui::Button("Load library");
    ImGui::SameLine();
    const bool savePressed = ImGui::Button("Save library");

    if (newPressed) {
        openCreatePopup();
    }
    if (openNamePopup) {
        // Rename mode: the row's button selected it and filled the field.
        ImGui::OpenPopup(newPresetPopupId);
        openNamePopup = false;
    }
    if (loadPressed) {
        libraryPath = FileDialog::getOpenFilename(presetLibraryFilters());
        if (!libraryPath.empty()) {
            loadLibrary(library);
            changed = true;
        }
    }
    if (savePressed) {
        libraryPath = FileDialog::getSaveFilename(presetLibraryFilters());
        if (!libraryPath.empty()) {
            saveLibrary(library);
            changed = true;
        }
    }
    if (namePopup(library, presetTemplate)) {
        changed = true;
    }
    return changed;
}

template <typename T, typename L> bool PresetLibraryInspector<T, L>::namePopup(L& library, const T& presetTemplate) {
    if (!ImGui::BeginPopupModal(newPresetPopupId, nullptr, 0)) {
        return false;
    }
    bool changed = false;
    ImGui::InputText("##newPresetName", newPresetName, sizeof(newPresetName));
    const std::string name(newPresetName);
    const bool empty = name.empty();
    const bool same = name == selectedPresetName;
    const bool taken = !same && library.presetMap.contains(name);

    ImGui::BeginDisabled(empty || taken);
    if (ImGui::Button("OK")) {
        if (selectedPresetName.empty()) {
            library.presetMap.emplace(name, presetTemplate);
            changed = true;
        } else if (!same) {
            // The node keeps the preset itself; only its key changes.
            auto node = library.presetMap.extract(selectedPresetName);
            if (!node.empty()) {
                node.key() = name;
                library.presetMap.insert(std::move(node));
            }
            selectedPresetName = name;
            changed = true;
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        ImGui::CloseCurrentPopup();
    }
    if (empty) {
        ImGui::Text("Please enter a valid name.");
    }
    if (taken) {
        ImGui::Text("That name is already being used.");
    }
    ImGui::EndPopup();
    return changed;
}

// The whole file is parsed into a library of its own first: a file that cannot be read, is not
// JSON or is not a library document leaves the presets as they were.
template <typename T, typename L> void PresetLibraryInspector<T, L>::loadLibrary(L& library) const {
    const filebytes::FileRead file = filebytes::read_file_limited(libraryPath);
    if (file.status != filebytes::FileRead::Status::ok) {
        std::fprintf(stderr, "Unable to open file at %s.\n", libraryPath.c_str());
        return;
    }
    L loaded;
    try {
        loaded.readJson(nlohmann::json::parse(file.bytes.begin(), file.bytes.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unable to load library from %s: %s\n", libraryPath.c_str(), e.what());
        return;
    }
    library.presetMap = std::move(loaded.presetMap);
}

// The file is replaced whole or not at all; a name that is not valid UTF-8 cannot be written as
// JSON and fails the save before the file is touched.
template <typename T, typename L> void PresetLibraryInspector<T, L>::saveLibrary(const L& library) const {
    std::string text;
    try {
        nlohmann::json document;
        library.writeJson(document);
        text = presetLibraryText(document);
    } catch (const nlohmann::json::exception&) {
        std::fprintf(stderr, "Error when saving file to %s.\n", libraryPath.c_str());
        return;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Not durable still means the new file is in place.
    if (filebytes::replace_file(libraryPath, bytes) == filebytes::ReplaceResult::failed) {
        std::fprintf(stderr, "Error when saving file to %s.\n", libraryPath.c_str());
    }
}

template class PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary>;
template class PresetLibraryInspector<PresetLights, PresetLightsLibrary>;
template class PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary>;
template class PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

} // namespace RE64
