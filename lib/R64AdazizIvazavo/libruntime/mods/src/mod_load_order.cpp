// Moving one mod in the load order, counted among the mods that the menu lists for a game mode.
#include "recomp/mods/mod_registry.hpp"

#include <algorithm>

namespace recomp::mods {

void ModRegistry::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index) {
    std::lock_guard lock{opened_mods_mutex_};
    const size_t game = game_index(mod_game_id);
    const size_t moved = find_opened(mod_id);
    if (moved == no_index) {
        return;
    }
    auto counted = [&](size_t index) {
        if (mod_game_id.empty()) {
            return true;
        }
        const auto& games = opened_mods_[index].game_indices;
        return std::find(games.begin(), games.end(), game) != games.end();
    };

    // The mod goes directly before the listed entry that has new_index listed entries ahead of it,
    // not counting its own old entry (dropped where it stood); it stays put when that entry is its
    // own. Past the end it goes last. A mod the game mode does not list is not counted either, so
    // it too stands exactly once afterwards.
    std::vector<size_t> order;
    order.reserve(opened_mods_order_.size() + 1);
    bool inserted = false;
    bool removed = false;
    size_t count = 0;
    for (size_t entry : opened_mods_order_) {
        if (!inserted && counted(entry) && count == new_index) {
            order.push_back(moved);
            inserted = true;
            ++count;
        }
        if (entry == moved && !removed) {
            removed = true;
            continue;
        }
        if (counted(entry)) {
            ++count;
        }
        order.push_back(entry);
    }
    if (!inserted) {
        order.push_back(moved);
    }
    opened_mods_order_ = std::move(order);
    rebuild_mod_order_lookup();

    const ModHandle& mod = opened_mods_[moved];
    for (ModContentTypeId id : mod.content_types) {
        if (auto handler = content_types_.at(id.value).on_reordered) {
            handler(*this);
        }
    }
    request_mods_config_save_locked(ModConfigQueueSave{});
}

} // namespace recomp::mods
