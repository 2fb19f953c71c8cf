// The state editor's "Textures" tab: the loaded texture packs, the pack database's defaults, loading
// packs and folders through the file dialogs, saving the database and dumping textures.
#include "state_editor_tabs.hpp"

#include "re64/tools/file_dialog.hpp"
#include "re64/state/state.hpp"
#include "re64/state/state_editor.hpp"
#include "re64/textures/texture_cache.hpp"

#include <imgui.h>

#include <array>
#include <mutex>
#include <system_error>

namespace RE64 {

namespace {

constexpr std::array<const char*, 2> DefaultShiftLabels{"None", "Half"};
constexpr std::array<const char*, 3> DefaultOperationLabels{"Preload", "Stream", "Stall"};

const std::vector<FileFilter>& packFilters() {
    static const std::vector<FileFilter> filters{{"RTZ Files", "rtz"}};
    return filters;
}

// What the tab shows of the cache, copied out under its map mutex so that no dialog or cache call
// runs with it held.
struct PackView {
    std::vector<std::filesystem::path> paths; // in priority order
    bool editable = false;                    // one pack, loaded from a folder
    ReplacementShift defaultShift = ReplacementShift::None;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
};

PackView viewPackMap(const ReplacementMap& map) {
    PackView view;
    for (const ReplacementDirectory& directory : map.directories) {
        view.paths.push_back(directory.path);
    }
    std::error_code error;
    view.editable = map.singleDirectory && map.directories.size() == 1 &&
                    std::filesystem::is_directory(map.directories.front().path, error);
    view.defaultShift = map.database.configuration.defaultShift;
    view.defaultOperation = map.database.configuration.defaultOperation;
    return view;
}

PackView viewPacks(TextureCache& cache) {
    return cache.readReplacementMap([](const ReplacementMap& map) { return viewPackMap(map); });
}

// A value of the database (Auto among them) that is no item shows an empty preview; choosing an
// item replaces it.
template <typename Enum, size_t N>
bool databaseCombo(const char* label, Enum value, const std::array<const char*, N>& items, Enum& chosen) {
    int index = int(value) < int(N) ? int(value) : -1;
    if (!ImGui::Combo(label, &index, items.data(), int(N)) || index < 0) {
        return false;
    }
    chosen = Enum(index);
    return true;
}

void databaseDefaults(TextureCache& cache, const PackView& view) {
    ImGui::BeginDisabled(!view.editable);
    ReplacementShift shift = view.defaultShift;
    if (databaseCombo("Default Shift", view.defaultShift, DefaultShiftLabels, shift)) {
        cache.setReplacementDefaultShift(shift);
    }
    ReplacementOperation operation = view.defaultOperation;
    if (databaseCombo("Default Operation", view.defaultOperation, DefaultOperationLabels, operation)) {
        cache.setReplacementDefaultOperation(operation);
    }
    if (viewPacks(cache).defaultOperation != ReplacementOperation::Stream) {
        ImGui::TextUnformatted("Operation modes other than 'Stream' are not good for performance.");
        ImGui::TextUnformatted("Only set this if you know what you're doing!");
    }
    ImGui::EndDisabled();
    if (!view.editable) {
        ImGui::TextUnformatted("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

void loadOne(TextureCache& cache, const std::filesystem::path& path) {
    if (!path.empty()) {
        cache.loadReplacementDirectory(ReplacementDirectory{path, std::string(), true});
    }
}

void loadAll(TextureCache& cache, const std::function<std::filesystem::path()>& choose) {
    const std::vector<ReplacementDirectory> chosen = chooseReplacementDirectories(choose);
    if (!chosen.empty()) {
        cache.loadReplacementDirectories(chosen);
    }
}

void buttons(State& state, TextureCache& cache, const PackView& view) {
    const bool dumping = !state.textureDumpPath.empty();
    const bool loadPack = ImGui::Button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = ImGui::Button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = ImGui::Button("Save directory");
    ImGui::SameLine();
    const bool dump = ImGui::Button(dumping ? "Stop dumping textures" : "Start dumping textures");
    if (loadPack) {
        loadOne(cache, FileDialog::getOpenFilename(packFilters()));
    } else if (loadDirectory) {
        loadOne(cache, FileDialog::getDirectoryPath());
    } else if (saveDirectory) {
        cache.saveReplacementDatabase();
    } else if (dump && dumping) {
        state.textureDumpPath.clear();
    } else if (dump) {
        // A cancelled pick leaves dumping off; a new folder gets every texture again.
        state.textureDumpPath = FileDialog::getDirectoryPath();
        state.dumpedTextureHashes.clear();
    }
    if (view.editable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) {
            cache.removeUnusedEntriesFromDatabase();
        }
    }
    if (!view.paths.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) {
            cache.clearReplacementDirectories();
        }
    }

    if (ImGui::Button("Load packs")) {
        loadAll(cache, [] { return FileDialog::getOpenFilename(packFilters()); });
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directories")) {
        loadAll(cache, [] { return FileDialog::getDirectoryPath(); });
    }
}

} // namespace

void inspectTexturesTab(State& state) {
    // A stand-in texture cache has no packs to show or load.
    if (state.replacementTextureCache == nullptr) {
        return;
    }
    TextureCache& cache = *state.replacementTextureCache;
    const PackView view = viewPacks(cache);
    for (const std::filesystem::path& path : view.paths) {
        ImGui::Text("Texture replacement path: %s", path.c_str());
    }
    if (!view.paths.empty()) {
        databaseDefaults(cache, view);
    }
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f), false);
    ImGui::EndChild();
    buttons(state, cache, view);
}

} // namespace RE64
