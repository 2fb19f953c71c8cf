#pragma once

// Reaches into the registry where the tests need state that later parts of the mod system set
// (enabled and loaded mods) or that has no query of its own (the registration tables).

#include "recomp/mods/mod_registry.hpp"

namespace recomp::mods {

class ModRegistryTestAccess {
public:
    static const std::vector<ModContentType>& content_types(const ModRegistry& registry) {
        return registry.content_types_;
    }
    static const std::map<std::string, ModContainerType>& container_types(const ModRegistry& registry) {
        return registry.container_types_;
    }
    static const std::unordered_map<std::string, size_t>& game_ids(const ModRegistry& registry) {
        return registry.mod_game_ids_;
    }
    static const std::vector<size_t>& order(const ModRegistry& registry) { return registry.opened_mods_order_; }
    static const std::vector<size_t>& order_lookup(const ModRegistry& registry) { return registry.mod_order_lookup_; }
    static void set_order(ModRegistry& registry, std::vector<size_t> order) {
        registry.opened_mods_order_ = std::move(order);
    }
    static void enable(ModRegistry& registry, const std::string& mod_id) { registry.enabled_mods_.insert(mod_id); }
    static void auto_enable(ModRegistry& registry, const std::string& mod_id) {
        registry.auto_enabled_mods_.insert(mod_id);
    }
    static void mark_loaded(ModRegistry& registry, const std::string& mod_id, size_t index) {
        registry.loaded_mods_by_id_[mod_id] = index;
    }
    static const std::unordered_map<std::string, size_t>& loaded(const ModRegistry& registry) {
        return registry.loaded_mods_by_id_;
    }
    static const std::vector<size_t>& loaded_code_mods(const ModRegistry& registry) {
        return registry.loaded_code_mods_;
    }
    static size_t active_game(const ModRegistry& registry) { return registry.active_game_; }
    // Stands for a game whose mods are loaded, without loading any.
    static void set_active_game(ModRegistry& registry, size_t game) { registry.active_game_ = game; }
    static const std::unordered_set<std::string>& enabled(const ModRegistry& registry) {
        return registry.enabled_mods_;
    }
    static const std::unordered_set<std::string>& auto_enabled(const ModRegistry& registry) {
        return registry.auto_enabled_mods_;
    }
    static size_t queued_saver_requests(const ModRegistry& registry) { return registry.queued_saver_requests(); }
    static const ModHandle& handle(const ModRegistry& registry, size_t index) {
        return registry.opened_mods_.at(index);
    }
    static void unload(ModRegistry& registry) { registry.unload_mods(); }
    static const RegeneratedCode* regenerated_code(const ModRegistry& registry) {
        return registry.regenerated_code_handle_.get();
    }
    static const RegeneratedCode* base_patched_code(const ModRegistry& registry) {
        return registry.base_patched_code_handle_.get();
    }
};

} // namespace recomp::mods
