// The texture-replacement tools a texture tile offers in the render debugger: the hash, a button that
// makes an image of the loaded pack its replacement, a button that copies it, and the shift and load
// operation of the replacement the packs already hold.
#include "re64/tools/debugger_call_details.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/textures/texture_cache.hpp"

#include <SDL2/SDL_clipboard.h>
#include <imgui.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace RE64 {

namespace {

constexpr const char* ReplaceErrorPopup = "Replace error";
constexpr const char* ReplaceOutdatedPopup = "Replace outdated";
constexpr const char* ReplaceDirectoryOnlyPopup = "Replace directory only";

// Hash versions up to this one need the texture hasher tool before replacements can be added by hand.
constexpr uint32_t LastOutdatedHashVersion = 5;

// What the tools read of the cache for one frame, copied out under its map mutex.
struct ReplacementToolsView {
    bool editable = false; // one pack, loaded from a folder
    uint32_t hashVersion = 0;
    std::filesystem::path packFolder;
    std::optional<ReplacementResolvedPath> entry; // of the last pack that holds the hash
};

ReplacementToolsView viewReplacementMap(const ReplacementMap& map, uint64_t hash) {
    ReplacementToolsView view;
    view.hashVersion = map.database.configuration.hashVersion;
    if (!map.directories.empty()) {
        view.packFolder = map.directories.front().path;
    }
    for (size_t i = map.resolvedPaths.size(); i-- > 0;) {
        const auto found = map.resolvedPaths[i].find(hash);
        if (found != map.resolvedPaths[i].end()) {
            view.entry = found->second;
            break;
        }
    }
    // The cache edits an archive pack too, but only a folder's database can be saved.
    std::error_code error;
    view.editable = map.singleDirectory && map.directories.size() == 1 &&
                    std::filesystem::is_directory(view.packFolder, error);
    return view;
}

ReplacementToolsView viewReplacements(TextureCache& cache, uint64_t hash) {
    return cache.readReplacementMap([hash](const ReplacementMap& map) { return viewReplacementMap(map, hash); });
}

// The file's path inside the pack folder ('/' separators), or nothing for a file outside it.
std::optional<std::string> pathInsidePack(const std::filesystem::path& file, const std::filesystem::path& packFolder) {
    std::error_code error;
    const std::filesystem::path relative = std::filesystem::relative(file, packFolder, error);
    if (error || relative.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    for (const std::filesystem::path& part : relative) {
        if (part == ".." || part == ".") {
            return std::nullopt;
        }
    }
    return relative.generic_string();
}

// Asks for an image of the pack and makes it the hash's replacement; whatever keeps it from the
// pack opens the error popup and changes nothing.
void replaceTexture(TextureCache& cache, const ReplacementToolsView& view, uint64_t hash, ReplacementShift shift) {
    if (!view.editable) {
        ImGui::OpenPopup(ReplaceDirectoryOnlyPopup);
        return;
    }
    if (view.hashVersion <= LastOutdatedHashVersion) {
        ImGui::OpenPopup(ReplaceOutdatedPopup);
        return;
    }
    const std::filesystem::path file = FileDialog::getOpenFilename({{"Image Files", "dds,png"}});
    if (file.empty()) {
        return;
    }
    const std::optional<std::string> relative = pathInsidePack(file, view.packFolder);
    if (!relative || !cache.addReplacement(hash, *relative, shift)) {
        ImGui::OpenPopup(ReplaceErrorPopup);
    }
}

void messagePopup(const char* name, const char* text, const char* closeLabel) {
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(text);
        if (ImGui::Button(closeLabel)) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void replacementProperties(TextureCache& cache, const ReplacementToolsView& view, uint64_t hash) {
    const ReplacementResolvedPath& entry = *view.entry;
    ImGui::BeginDisabled(!view.editable);
    ImGui::Text("Replacement: %s", entry.relativePath.c_str());
    static const char* const shiftNames[] = {"None", "Half", "Auto"};
    int shift = int(entry.databaseShift);
    if (ImGui::Combo("Shift", &shift, shiftNames, IM_ARRAYSIZE(shiftNames)) && shift != int(entry.databaseShift)) {
        cache.setReplacementShift(hash, ReplacementShift(shift));
    }
    static const char* const operationNames[] = {"Preload", "Stream", "Stall", "Auto"};
    int operation = int(entry.databaseOperation);
    if (ImGui::Combo("Operation", &operation, operationNames, IM_ARRAYSIZE(operationNames)) &&
        operation != int(entry.databaseOperation)) {
        cache.setReplacementOperation(hash, ReplacementOperation(operation));
    }
    ImGui::EndDisabled();
    if (!view.editable) {
        ImGui::TextUnformatted("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

} // namespace

void drawDebuggerReplacementTools(TextureCache* textureCache, uint64_t textureHash, ReplacementShift shift) {
    char hashText[17];
    std::snprintf(hashText, sizeof(hashText), "%016" PRIx64, textureHash);
    ImGui::Text("Hash: 0x%s", hashText);

    // A stand-in cache has no packs: only the hash can be taken.
    std::optional<ReplacementToolsView> view;
    if (textureCache != nullptr) {
        view = viewReplacements(*textureCache, textureHash);
        ImGui::SameLine();
        if (ImGui::Button("Replace")) {
            replaceTexture(*textureCache, *view, textureHash, shift);
            *view = viewReplacements(*textureCache, textureHash);
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        SDL_SetClipboardText(hashText);
    }
    if (!view) {
        return;
    }

    messagePopup(ReplaceErrorPopup, "The texture must be relative to the current texture pack's directory.",
                 "Close##replaceError");
    messagePopup(ReplaceOutdatedPopup,
                 "The texture database must be upgraded before being able to do manual replacements (use the "
                 "texture hasher tool).",
                 "Close##replaceOutdated");
    messagePopup(ReplaceDirectoryOnlyPopup,
                 "Textures can only be replaced when loading a texture pack as a single directory.",
                 "Close##replaceDirectoryOnly");

    if (view->entry && view->entry->hash != 0) {
        replacementProperties(*textureCache, *view, textureHash);
    }
}

} // namespace RE64
