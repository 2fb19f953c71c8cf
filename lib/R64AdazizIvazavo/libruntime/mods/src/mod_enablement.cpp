// Which opened mods are enabled, and applying "mods.json" after a scan.
#include "recomp/mods/mod_registry.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace recomp::mods {

void ModRegistry::load_mods_config() {
    std::string file_latest;
    std::unordered_set<std::string> file_enabled;
    std::vector<std::string> file_order;
    bool carried = false;
    {
        std::lock_guard lock{opened_mods_mutex_};
        file_latest = latest_game_mode_id_;
        if (carried_mods_config_) {
            file_enabled = std::move(carried_mods_config_->enabled_mods);
            file_order = std::move(carried_mods_config_->mod_order);
            carried_mods_config_.reset();
            carried = true;
        }
    }
    if (!carried) {
        // A missing or broken file (and backup) acts like an empty one.
        std::lock_guard files{config_files_mutex_};
        parse_mods_config(mods_config_path_, file_latest, file_enabled, file_order);
    }

    std::vector<std::string> to_enable;
    {
        std::lock_guard lock{opened_mods_mutex_};
        if (!latest_game_mode_recorded_) {
            latest_game_mode_id_ = file_latest;
        }

        // Mods the file does not list keep their opening order, ahead of the listed ones in the
        // file's order; an id listed twice takes its later place.
        const size_t count = opened_mods_.size();
        std::vector<size_t> sort_key(count);
        std::iota(sort_key.begin(), sort_key.end(), size_t{0});
        std::vector<bool> listed(count, false);
        for (size_t position = 0; position < file_order.size(); ++position) {
            size_t index = find_opened(file_order[position]);
            if (index != no_index) {
                sort_key[index] = count + position;
                listed[index] = true;
            }
        }
        opened_mods_order_.resize(count);
        std::iota(opened_mods_order_.begin(), opened_mods_order_.end(), size_t{0});
        std::sort(opened_mods_order_.begin(), opened_mods_order_.end(),
                  [&sort_key](size_t left, size_t right) { return sort_key[left] < sort_key[right]; });
        rebuild_mod_order_lookup();

        for (size_t index = 0; index < count; ++index) {
            const ModManifest& manifest = opened_mods_[index].manifest;
            if (file_enabled.contains(manifest.mod_id) || (!listed[index] && manifest.enabled_by_default)) {
                to_enable.push_back(manifest.mod_id);
            }
        }
    }

    for (const std::string& mod_id : to_enable) {
        enable_mod(mod_id, true, false);
    }

    // Only now does the registry's state stand for the file: a request that arrived before (a game
    // start before the first scan, a change carried over a rescan) is written from here.
    std::lock_guard lock{opened_mods_mutex_};
    mods_config_loaded_ = true;
    if (mods_config_dirty_) {
        push_saver_item(ModConfigQueueSave{});
    }
}

void ModRegistry::walk_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& result,
                                             const std::function<void(const ModHandle&)>& on_added) const {
    std::vector<std::string> stack{mod_id};
    while (!stack.empty()) {
        std::string current = std::move(stack.back());
        stack.pop_back();
        size_t index = find_opened(current);
        if (index == no_index) {
            continue;
        }
        for (const Dependency& dependency : opened_mods_[index].manifest.dependencies) {
            // The dependency's own version decides deprecation: the installed mod may differ.
            if (dependency.optional || result.contains(dependency.mod_id) ||
                is_mod_deprecated(dependency.mod_id, dependency.version)) {
                continue;
            }
            result.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            if (on_added) {
                size_t dependency_index = find_opened(dependency.mod_id);
                if (dependency_index != no_index) {
                    on_added(opened_mods_[dependency_index]);
                }
            }
        }
    }
}

void ModRegistry::run_enabled_handlers(const ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (auto handler = content_types_.at(id.value).on_enabled) {
            handler(*this, mod);
        }
    }
}

void ModRegistry::run_disabled_handlers(const ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (auto handler = content_types_.at(id.value).on_disabled) {
            handler(*this, mod);
        }
    }
}

void ModRegistry::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    std::lock_guard lock{opened_mods_mutex_};
    size_t index = find_opened(mod_id);
    if (index == no_index) {
        return;
    }
    const ModHandle& mod = opened_mods_[index];
    const bool mods_loaded = active_game_ != no_index;
    if (mods_loaded) {
        // While a game runs only mods that can change at run time, and are made for that game, may.
        const auto& games = mod.game_indices;
        if (!mod.runtime_toggleable || std::find(games.begin(), games.end(), active_game_) == games.end()) {
            return;
        }
    }
    if (is_mod_deprecated(mod_id, mod.manifest.version)) {
        return;
    }

    if (enabled) {
        if (enabled_mods_.insert(mod_id).second) {
            if (mods_loaded) {
                run_enabled_handlers(mod);
            }
            std::function<void(const ModHandle&)> on_added;
            if (mods_loaded) {
                on_added = [this](const ModHandle& dependency) { run_enabled_handlers(dependency); };
            }
            walk_required_dependencies(mod_id, auto_enabled_mods_, on_added);
        }
    } else if (enabled_mods_.erase(mod_id) != 0) {
        if (mods_loaded) {
            run_disabled_handlers(mod);
        }
        std::unordered_set<std::string> still_required;
        for (const std::string& remaining : enabled_mods_) {
            walk_required_dependencies(remaining, still_required, {});
        }
        if (mods_loaded) {
            for (const std::string& dropped : auto_enabled_mods_) {
                size_t dropped_index = find_opened(dropped);
                if (!still_required.contains(dropped) && dropped_index != no_index) {
                    run_disabled_handlers(opened_mods_[dropped_index]);
                }
            }
        }
        auto_enabled_mods_ = std::move(still_required);
    }

    if (trigger_save) {
        request_mods_config_save_locked(ModConfigQueueSave{});
    }
}

void ModRegistry::set_latest_game_mode_id(const std::string& game_mode_id) {
    std::lock_guard lock{opened_mods_mutex_};
    latest_game_mode_id_ = game_mode_id;
    latest_game_mode_recorded_ = true;
    request_mods_config_save_locked(ModConfigSetLatestGamemode{});
}

void ModRegistry::request_mods_config_save_locked(ModConfigQueueItem item) {
    mods_config_dirty_ = true;
    push_saver_item(std::move(item));
}

} // namespace recomp::mods
