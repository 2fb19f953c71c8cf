// Construction, registration, and the adding and closing of opened mods.
#include "mod_config_queue.hpp"

#include <MipsXlat/live_generator.hpp>

namespace recomp::mods {

ModRegistry::ModRegistry(SaverTiming timing)
    : saver_timing_(std::move(timing)), mod_configuration_thread_queue_(std::make_unique<ModConfigQueue>()) {
    code_content_type_id_ = register_content_type(ModContentType{"mod_syms.bin", false, &on_code_mod_enabled});
    rom_patch_content_type_id_ = register_content_type(ModContentType{"patch.bps", false});
    register_container_type("nrm", {}, true);
    // Unnamed: it lives as long as the registry, which lives as long as the process.
    mod_configuration_thread_ = std::thread([this] { dirty_mod_configuration_thread_process(); });
}

ModRegistry::~ModRegistry() {
    push_saver_item(ModConfigQueueEnd{});
    mod_configuration_thread_.join();
}

void ModRegistry::set_mods_config_path(const std::filesystem::path& path) {
    std::lock_guard lock{opened_mods_mutex_}; // the saver reads it
    mods_config_path_ = path;
}

void ModRegistry::set_mod_config_directory(const std::filesystem::path& path) {
    mod_config_directory_ = path;
}

ModContentTypeId ModRegistry::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    return ModContentTypeId{content_types_.size() - 1};
}

bool ModRegistry::register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                          bool requires_manifest) {
    for (ModContentTypeId id : types) {
        if (id.value >= content_types_.size()) {
            return false;
        }
    }
    if (extension.find('.') != std::string::npos) {
        return false;
    }
    auto [entry, inserted] = container_types_.try_emplace("." + extension, ModContainerType{types, requires_manifest});
    return inserted;
}

void ModRegistry::register_game(const std::string& mod_game_id) {
    mod_game_ids_.try_emplace(mod_game_id, mod_game_ids_.size());
}

void ModRegistry::register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) {
    embedded_mods_.try_emplace(filename, bytes);
}

void ModRegistry::register_deprecated_mod(const std::string& mod_id, DeprecationStatus status,
                                          const Version& version) {
    deprecated_mods_[mod_id] = DeprecatedMod{status, version};
}

void ModRegistry::add_opened_mod(ModManifest&& manifest, std::shared_ptr<config::Config> config,
                                 std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                                 std::vector<char>&& thumbnail) {
    std::lock_guard lock{opened_mods_mutex_};
    size_t index = opened_mods_.size();
    opened_mods_by_id_.try_emplace(manifest.mod_id, index);
    // A root path ending in a separator has an empty file name, and is filed under it.
    opened_mods_by_filename_.try_emplace(manifest.mod_root_path.filename().string(), index);
    opened_mods_.emplace_back(*this, std::move(manifest), std::move(config), std::move(game_indices),
                              std::move(content_types), std::move(thumbnail));
    opened_mods_order_.push_back(index);
}

void ModRegistry::close_mods() {
    // Replaced functions, hooks, callbacks and shims of a running game jump into the opened mods.
    if (keep_loaded_mods()) {
        return;
    }
    std::lock_guard lock{opened_mods_mutex_};
    // A choice the saver has not written yet would be lost to the older file: the next load takes
    // it instead. Until then nothing writes "mods.json" from the emptied sets.
    if (mods_config_loaded_ && mods_config_dirty_) {
        CarriedModsConfig carried{enabled_mods_, {}};
        for (size_t index : opened_mods_order_) {
            carried.mod_order.push_back(opened_mods_.at(index).manifest.mod_id);
        }
        carried_mods_config_ = std::move(carried);
    }
    mods_config_loaded_ = false;
    opened_mods_by_id_.clear();
    opened_mods_by_filename_.clear();
    opened_mods_.clear();
    opened_mods_order_.clear();
    mod_order_lookup_.clear();
    mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
}

void ModRegistry::rebuild_mod_order_lookup() {
    mod_order_lookup_.assign(opened_mods_.size(), no_index);
    for (size_t position = 0; position < opened_mods_order_.size(); ++position) {
        size_t index = opened_mods_order_[position];
        if (index < mod_order_lookup_.size()) {
            mod_order_lookup_[index] = position;
        }
    }
}

void ModRegistry::on_code_mod_enabled(ModContext& context, const ModHandle& mod) {
    auto* registry = dynamic_cast<ModRegistry*>(&context);
    if (registry == nullptr) {
        return;
    }
    auto found = registry->loaded_mods_by_id_.find(mod.manifest.mod_id);
    if (found != registry->loaded_mods_by_id_.end()) {
        registry->loaded_code_mods_.push_back(found->second);
    }
}

size_t ModRegistry::find_opened(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    return found == opened_mods_by_id_.end() ? no_index : found->second;
}

size_t ModRegistry::game_index(const std::string& mod_game_id) const {
    auto found = mod_game_ids_.find(mod_game_id);
    return found == mod_game_ids_.end() ? no_index : found->second;
}

} // namespace recomp::mods
