// Selecting the mods of a started game. Placing and running their code is not built yet, so a
// selected mod fails to load rather than being left out silently.
#include "recomp/base_exports.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <algorithm>
#include <cstdio>

namespace recomp::mods {

std::vector<ModLoadErrorDetails> ModRegistry::load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                                        uint8_t*, int32_t, uint32_t& ram_used) {
    ram_used = 0;
    num_events_ = overlays::num_base_events();
    loaded_code_mods_.clear();

    size_t game = game_index(game_entry.mod_game_id);
    if (game == no_index) {
        return {ModLoadErrorDetails{game_entry.mod_game_id, ModLoadError::InvalidGame, ""}};
    }

    std::vector<ModLoadErrorDetails> failures;
    for (size_t index = 0; index < opened_mods_.size(); ++index) {
        const ModHandle& mod = opened_mods_[index];
        const std::string& id = mod.manifest.mod_id;
        bool for_game = std::find(mod.game_indices.begin(), mod.game_indices.end(), game) != mod.game_indices.end();
        bool enabled = enabled_mods_.contains(id) || auto_enabled_mods_.contains(id);
        bool in_game_mode = !mod.manifest.custom_gamemode || id == game_mode_id;
        if (!for_game || !enabled || !in_game_mode) {
            continue;
        }
        loaded_mods_by_id_.try_emplace(id, index);
        std::printf("Loading mod %s\n", id.c_str());
        failures.push_back(ModLoadErrorDetails{id, ModLoadError::FailedToLoadCode, "code loading is not built"});
    }
    if (!failures.empty()) {
        unload_mods();
        return failures;
    }
    active_game_ = game;
    return {};
}

void ModRegistry::unload_mods() {
    release_regenerated_code();
    loaded_mods_by_id_.clear();
    loaded_code_mods_.clear();
    num_events_ = 0;
    active_game_ = no_index;
}

} // namespace recomp::mods
