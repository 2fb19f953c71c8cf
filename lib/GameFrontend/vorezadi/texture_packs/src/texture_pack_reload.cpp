#include "texture_pack_queue.hpp"

#include "vorezadi/file.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"

#include "re64/app/application_components.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/textures/replacement_files.hpp"

#include "recomp/mod_context.hpp"
#include "recomp/mods.hpp"

#include <dazaredovir/renderer.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace vorezadi::renderer {

namespace {

// What a failed batch puts back.
struct Snapshot {
    std::filesystem::path builtin_path;
    std::vector<std::filesystem::path> base_paths;
    bool builtin_loaded;
    std::unordered_set<std::string> enabled;
    std::unordered_set<std::string> secondary_disabled;
};

Snapshot take_snapshot(const TexturePackState& state) {
    return {state.builtin_texture_pack_path, state.base_texture_pack_paths, state.builtin_texture_pack_loaded,
            state.enabled_texture_packs, state.secondary_disabled_texture_packs};
}

void restore(TexturePackState& state, Snapshot&& snapshot) {
    state.builtin_texture_pack_path = std::move(snapshot.builtin_path);
    state.base_texture_pack_paths = std::move(snapshot.base_paths);
    state.builtin_texture_pack_loaded = snapshot.builtin_loaded;
    state.enabled_texture_packs = std::move(snapshot.enabled);
    state.secondary_disabled_texture_packs = std::move(snapshot.secondary_disabled);
}

// Applies one action; hands back its promise when it carries one.
std::optional<std::promise<bool>> apply(TexturePackState& state, TexturePackAction& action) {
    switch (action.index()) {
    case 0:
        state.enabled_texture_packs.insert(std::get<TexturePackEnableAction>(action).mod_id);
        return std::nullopt;
    case 1:
        state.enabled_texture_packs.erase(std::get<TexturePackDisableAction>(action).mod_id);
        return std::nullopt;
    case 2:
        state.secondary_disabled_texture_packs.erase(std::get<TexturePackSecondaryEnableAction>(action).mod_id);
        return std::nullopt;
    case 3:
        state.secondary_disabled_texture_packs.insert(std::get<TexturePackSecondaryDisableAction>(action).mod_id);
        return std::nullopt;
    default: {
        auto& update = std::get<TexturePackUpdateAction>(action);
        if (update.builtin_path.has_value() && *update.builtin_path != state.builtin_texture_pack_path) {
            state.builtin_texture_pack_path = std::move(*update.builtin_path);
            // The cache holds the pack at the old path, if any.
            state.builtin_texture_pack_loaded = false;
        }
        if (update.base_paths.has_value()) {
            state.base_texture_pack_paths = std::move(*update.base_paths);
        }
        return std::move(update.promise);
    }
    }
}

// Why the pack loader could not open a mod's pack at `file` (empty: the registry no longer knows
// the mod), or null when it can: it reads folders and ".rtz" archives.
const char* unloadable_mod_pack(const std::filesystem::path& file) {
    if (file.empty()) {
        return "the mod is no longer known";
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        return "its file is gone";
    }
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!std::filesystem::is_directory(status) && extension != RE64::ReplacementPackExtension) {
        return "a pack is read from a folder or a \".rtz\" archive";
    }
    return nullptr;
}

// The pack files of the enabled mods whose own switch is not off, in load order. Ties go by id, so
// the order never depends on the set's layout. A mod whose pack the loader cannot open (the
// registry no longer knows it, its file is gone, or its package is no pack archive) is left out
// with one line rather than fail the whole set, and stays enabled for when it can be read again.
std::vector<std::filesystem::path> mod_packs_in_load_order(const TexturePackState& state) {
    std::vector<std::pair<size_t, std::string>> keyed;
    for (const std::string& mod_id : state.enabled_texture_packs) {
        if (!state.secondary_disabled_texture_packs.contains(mod_id)) {
            keyed.emplace_back(recomp::mods::get_mod_order_index(mod_id), mod_id);
        }
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::filesystem::path> packs;
    packs.reserve(keyed.size());
    for (const auto& [order, mod_id] : keyed) {
        std::filesystem::path file = order == recomp::mods::no_index ? std::filesystem::path()
                                                                       : recomp::mods::get_mod_filename(mod_id);
        if (const char* reason = unloadable_mod_pack(file)) {
            std::fprintf(stderr, "Texture pack of mod %s left out: %s\n", mod_id.c_str(), reason);
            continue;
        }
        packs.push_back(std::move(file));
    }
    return packs;
}

// The loader's reason, or failing that the packs that were asked for.
std::string failure_detail(const RE64::TextureCacheComponent& texture_cache,
                           const std::vector<RE64::ReplacementDirectory>& packs) {
    std::string reason = texture_cache.replacementLoadError();
    if (!reason.empty()) {
        return reason;
    }
    for (const RE64::ReplacementDirectory& pack : packs) {
        reason += (reason.empty() ? "" : ", ") + vorezadi::file::path_to_utf8(pack.path);
    }
    return reason;
}

} // namespace

bool reload_texture_packs(TexturePackState& state, RE64::TextureCacheComponent& texture_cache) {
    std::vector<RE64::ReplacementDirectory> packs;
    const bool with_builtin = !state.builtin_texture_pack_path.empty() &&
                              (state.builtin_texture_pack_enabled || state.builtin_texture_pack_loaded);
    if (with_builtin) {
        // A loaded built-in pack that was switched off stays in the set, disabled.
        packs.push_back({state.builtin_texture_pack_path, "", state.builtin_texture_pack_enabled});
    }
    for (const std::filesystem::path& base : state.base_texture_pack_paths) {
        packs.push_back({base, "", true});
    }
    for (std::filesystem::path& mod_pack : mod_packs_in_load_order(state)) {
        packs.push_back({std::move(mod_pack), "", true});
    }

    if (packs.empty()) {
        texture_cache.clearReplacementDirectories();
        state.builtin_texture_pack_loaded = false;
        state.texture_packs_applied = true;
        return true;
    }
    if (texture_cache.loadReplacementDirectories(packs)) {
        state.texture_packs_applied = true;
        state.builtin_texture_pack_loaded = with_builtin;
        return true;
    }
    std::fprintf(stderr, "Failed to load configured texture packs.\n");
    if (!state.texture_packs_applied && !state.base_texture_pack_paths.empty()) {
        // The game's own packs have never been in place: nothing to fall back to.
        throw std::runtime_error("Initial application texture pack set could not be loaded: " +
                                 failure_detail(texture_cache, packs));
    }
    return false;
}

void check_texture_pack_actions(TexturePackState& state, RE64::TextureCacheComponent& texture_cache,
                                bool cpu_framebuffer_pending,
                                const dazaredovir::renderer::GraphicsConfig& applied_config) {
    if (cpu_framebuffer_pending) {
        // The pending image was drawn with the current packs; the actions wait for the next call.
        return;
    }
    auto& queue = texture_pack_action_queue();
    TexturePackAction action;
    if (!queue.try_dequeue(action)) {
        return;
    }

    Snapshot snapshot = take_snapshot(state);
    std::optional<std::promise<bool>> promise;
    do {
        promise = apply(state, action);
    } while (!promise.has_value() && queue.try_dequeue(action));

    const bool loaded = reload_texture_packs(state, texture_cache);
    if (!loaded) {
        restore(state, std::move(snapshot));
        linked<GraphicsSettingsLink>().report_texture_activation_failure(
            applied_config.texture_option_changes, applied_config.texture_option,
            "Texture pack update failed. The previous pack set remains active; check the pack files and try again.");
    }
    std::fprintf(stderr, "DWG_GRAPHICS builtin_pack path=\"%s\" enabled=%u loaded=%u\n",
                 vorezadi::file::path_to_utf8(state.builtin_texture_pack_path).c_str(),
                 static_cast<unsigned>(state.builtin_texture_pack_enabled), static_cast<unsigned>(loaded));
    if (promise.has_value()) {
        promise->set_value(loaded);
    }
}

} // namespace vorezadi::renderer
