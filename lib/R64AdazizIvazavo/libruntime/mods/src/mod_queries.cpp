// Read-only questions about the registry. Only the option-value getters take a lock: the
// configuration saver reads the same values.
#include "recomp/mods/mod_registry.hpp"

#include <MipsXlat/context.hpp>

#include <algorithm>

namespace recomp::mods {

namespace {

// Compares major, minor and patch as signed numbers; the suffix takes no part.
bool is_lower(const Version& left, const Version& right) {
    if (left.major != right.major) {
        return left.major < right.major;
    }
    if (left.minor != right.minor) {
        return left.minor < right.minor;
    }
    return left.patch < right.patch;
}

bool lists_game(const ModHandle& mod, size_t game) {
    return std::find(mod.game_indices.begin(), mod.game_indices.end(), game) != mod.game_indices.end();
}

} // namespace

size_t ModRegistry::num_opened_mods() const {
    return opened_mods_.size();
}

bool ModRegistry::is_content_runtime_toggleable(ModContentTypeId content_type) const {
    return content_types_.at(content_type.value).allow_runtime_toggle;
}

std::string ModRegistry::get_mod_display_name(size_t index) const {
    return opened_mods_.at(index).manifest.display_name;
}

std::filesystem::path ModRegistry::get_mod_path(size_t index) const {
    return opened_mods_.at(index).manifest.mod_root_path;
}

std::string ModRegistry::get_mod_id(size_t index) const {
    return opened_mods_.at(index).manifest.mod_id;
}

Version ModRegistry::get_mod_version(size_t index) const {
    return opened_mods_.at(index).manifest.version;
}

size_t ModRegistry::get_mod_order_index(size_t index) const {
    return index < mod_order_lookup_.size() ? mod_order_lookup_[index] : no_index;
}

size_t ModRegistry::get_mod_order_index(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    return index == no_index ? no_index : get_mod_order_index(index);
}

std::pair<std::string, std::string> ModRegistry::get_mod_import_info(size_t index, size_t import_index) const {
    const MipsXlat::Context& symbols = *opened_mods_.at(index).recompiler_context;
    const MipsXlat::ImportSymbol& import = symbols.import_symbols.at(import_index);
    return {symbols.dependencies.at(import.dependency_index), import.name};
}

DependencyState ModRegistry::is_dependency_met(size_t index, const std::string& dependency_id) const {
    const ModManifest& manifest = opened_mods_.at(index).manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return DependencyState::NotDeclared;
    }
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) {
        return DependencyState::NotLoaded;
    }
    const Version& wanted = manifest.dependencies.at(declared->second).version;
    const Version& found = opened_mods_.at(loaded->second).manifest.version;
    return is_lower(found, wanted) ? DependencyState::WrongVersion : DependencyState::Met;
}

bool ModRegistry::is_mod_enabled(const std::string& mod_id) const {
    return enabled_mods_.contains(mod_id);
}

bool ModRegistry::is_mod_auto_enabled(const std::string& mod_id) const {
    return auto_enabled_mods_.contains(mod_id);
}

bool ModRegistry::is_mod_deprecated(const std::string& mod_id, const Version& version) const {
    auto found = deprecated_mods_.find(mod_id);
    if (found == deprecated_mods_.end() || found->second.status == DeprecationStatus::None) {
        return false;
    }
    const Version& bound = found->second.version;
    if (bound == Version{-1, -1, -1, {}}) {
        return true;
    }
    return !is_lower(bound, version);
}

DeprecationStatus ModRegistry::get_mod_deprecation_status(const std::string& mod_id) const {
    auto found = deprecated_mods_.find(mod_id);
    return found == deprecated_mods_.end() ? DeprecationStatus::None : found->second.status;
}

Version ModRegistry::get_mod_deprecation_version(const std::string& mod_id) const {
    auto found = deprecated_mods_.find(mod_id);
    return found == deprecated_mods_.end() ? Version{-1, -1, -1, {}} : found->second.version;
}

const config::ConfigSchema& ModRegistry::get_mod_config_schema(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    return index == no_index ? empty_schema_ : opened_mods_[index].config_schema;
}

std::shared_ptr<config::Config> ModRegistry::get_mod_config(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    return index == no_index ? nullptr : opened_mods_[index].config;
}

const std::vector<char>& ModRegistry::get_mod_thumbnail(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    return index == no_index ? empty_bytes_ : opened_mods_[index].thumbnail;
}

config::ConfigValueVariant ModRegistry::get_mod_config_value(size_t index, const std::string& option_id) const {
    if (index >= opened_mods_.size()) {
        return {};
    }
    const auto& config = opened_mods_[index].config;
    std::lock_guard lock{mod_config_storage_mutex_};
    return config ? config->get_option_value(option_id) : config::ConfigValueVariant{};
}

config::ConfigValueVariant ModRegistry::get_mod_config_value(const std::string& mod_id,
                                                             const std::string& option_id) const {
    return get_mod_config_value(find_opened(mod_id), option_id);
}

std::string ModRegistry::get_mod_id_from_filename(const std::filesystem::path& filename) const {
    auto found = opened_mods_by_filename_.find(filename.string());
    return found == opened_mods_by_filename_.end() ? std::string{} : opened_mods_.at(found->second).manifest.mod_id;
}

std::filesystem::path ModRegistry::get_mod_filename(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    return index == no_index ? std::filesystem::path{} : opened_mods_[index].manifest.mod_root_path;
}

std::optional<ModDetails> ModRegistry::get_details_for_mod(const std::string& mod_id) const {
    size_t index = find_opened(mod_id);
    if (index == no_index) {
        return std::nullopt;
    }
    return opened_mods_[index].get_details();
}

std::string ModRegistry::get_latest_game_mode_id() const {
    return latest_game_mode_id_;
}

std::vector<ModDetails> ModRegistry::get_all_mod_details(const std::string& mod_game_id) const {
    std::vector<ModDetails> details;
    size_t game = game_index(mod_game_id);
    for (size_t index : opened_mods_order_) {
        const ModHandle& mod = opened_mods_.at(index);
        if (!mod_game_id.empty() && !lists_game(mod, game)) {
            continue;
        }
        details.push_back(mod.get_details());
    }
    return details;
}

size_t ModRegistry::game_mode_count(const std::string& mod_game_id, bool include_disabled) const {
    size_t game = game_index(mod_game_id);
    size_t count = 0;
    for (const ModHandle& mod : opened_mods_) {
        if (!mod_game_id.empty() && !lists_game(mod, game)) {
            continue;
        }
        const std::string& id = mod.manifest.mod_id;
        if (mod.manifest.custom_gamemode &&
            (include_disabled || enabled_mods_.contains(id) || auto_enabled_mods_.contains(id))) {
            ++count;
        }
    }
    return count;
}

} // namespace recomp::mods
