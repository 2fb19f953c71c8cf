#include "mod_registry_double.hpp"

#include "recomp/mods.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mod_double {

namespace {

using recomp::mods::ModLoadError;
using recomp::mods::ModOpenError;
using recomp::mods::ModOpenErrorDetails;

std::map<std::string, std::string> read_fields(std::istream& in) {
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        auto equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

recomp::mods::ModDetails details_of(const Mod& mod) {
    recomp::mods::ModDetails details;
    details.mod_id = mod.id;
    details.display_name = mod.name;
    details.description = mod.description;
    details.short_description = mod.short_description;
    details.version = mod.version;
    details.authors = mod.authors;
    for (const std::string& required : mod.requires_ids) {
        details.dependencies.push_back({required, {}, false});
    }
    details.runtime_toggleable = mod.runtime_toggle;
    details.custom_gamemode = mod.gamemode;
    return details;
}

} // namespace

Observed& observed() {
    static Observed instance;
    return instance;
}

void Registry::set_mods_config_path(const std::filesystem::path& path) {
    mods_config_path_ = path;
}

void Registry::set_mod_config_directory(const std::filesystem::path& path) {
    mod_config_directory_ = path;
}

std::optional<ModOpenErrorDetails> Registry::open(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        return ModOpenErrorDetails{path, ModOpenError::FileError, ""};
    }
    auto fields = read_fields(in);
    if (in.bad()) {
        return ModOpenErrorDetails{path, ModOpenError::FileError, ""};
    }
    Mod mod;
    mod.path = path;
    mod.id = fields["id"];
    if (mod.id.empty()) {
        return ModOpenErrorDetails{path, ModOpenError::MissingManifestField, "id"};
    }
    if (find(mod.id) != nullptr) {
        return ModOpenErrorDetails{path, ModOpenError::DuplicateMod, mod.id};
    }
    mod.game = fields["game"];
    if (!games_.contains(mod.game)) {
        return ModOpenErrorDetails{path, ModOpenError::WrongGame, mod.game};
    }
    if (!recomp::Version::from_string(fields.contains("version") ? fields["version"] : "1.0.0", mod.version)) {
        return ModOpenErrorDetails{path, ModOpenError::InvalidVersionString, fields["version"]};
    }
    mod.name = fields["name"];
    mod.bytes = fields.contains("bytes") ? static_cast<uint32_t>(std::stoul(fields["bytes"])) : 0;
    const std::string& thumbnail = fields["thumbnail"];
    mod.thumbnail.assign(thumbnail.begin(), thumbnail.end());
    if (fields.contains("thumbnail_file")) {
        std::ifstream thumbnail_in(path.parent_path() / fields["thumbnail_file"], std::ios::binary);
        if (!thumbnail_in) {
            return ModOpenErrorDetails{path, ModOpenError::FileError, fields["thumbnail_file"]};
        }
        mod.thumbnail.assign(std::istreambuf_iterator<char>(thumbnail_in), {});
    }
    mod.config = std::make_shared<recomp::config::Config>();
    mod.config->set_id(mod.id);
    if (fields.contains("option")) {
        const std::string option = fields["option"];
        const std::string kind = fields["option_type"];
        if (kind == "enum2") {
            mod.config->add_enum_option(option, option, "", {{0u, "Off"}, {1u, "On"}}, 0);
        } else if (kind == "enum3") {
            mod.config->add_enum_option(option, option, "", {{0u, "Low"}, {1u, "Mid"}, {2u, "High"}}, 0);
        } else if (kind == "number") {
            mod.config->add_number_option(option, option, "", 0.0, 10.0, 1.0, 0, false, 3.0);
        } else if (kind == "string") {
            mod.config->add_string_option(option, option, "", "text");
        } else {
            mod.config->add_bool_option(option, option, "", false);
        }
    }
    if (fields.contains("option2")) {
        mod.config->add_bool_option(fields["option2"], fields["option2"], "", false);
    }
    mod.schema = mod.config->get_config_schema();
    mod.fail = fields.contains("fail") ? static_cast<uint32_t>(std::stoul(fields["fail"])) : 0;
    mod.detail = fields["detail"];
    mod.fail_id = fields["fail_id"];
    mod.gamemode = fields["gamemode"] == "1";
    mod.auto_enabled = fields["auto_enabled"] == "1";
    mod.description = fields["description"];
    mod.short_description = fields["short"];
    mod.authors = split_list(fields["authors"]);
    mod.requires_ids = split_list(fields["requires"]);
    mod.runtime_toggle = fields["runtime_toggle"] == "1";
    opened_.push_back(std::move(mod));
    return std::nullopt;
}

std::vector<ModOpenErrorDetails> Registry::scan_mod_folder(const std::filesystem::path& mod_folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(mod_folder)) {
        if (entry.path().extension() == ".mod") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<ModOpenErrorDetails> failures;
    for (const auto& path : paths) {
        if (auto failure = open(path)) {
            failures.push_back(std::move(*failure));
        }
    }
    return failures;
}

void Registry::load_mods_config() {
    std::ifstream in(mods_config_path_);
    if (!in) {
        return;
    }
    nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_object()) {
        return;
    }
    enabled_.clear();
    for (const auto& id : document.value("enabled_mods", nlohmann::json::array())) {
        enabled_.insert(id.get<std::string>());
    }
    latest_game_mode_ = document.value("latest_game_mode", "");
}

void Registry::save_mods_json() {
    nlohmann::json document;
    document["enabled_mods"] = std::vector<std::string>(enabled_.begin(), enabled_.end());
    document["latest_game_mode"] = latest_game_mode_;
    std::ofstream(mods_config_path_) << document.dump();
    ++observed().mods_json_saves;
}

void Registry::register_game(const std::string& mod_game_id) {
    games_.insert(mod_game_id);
}

std::vector<recomp::mods::ModLoadErrorDetails> Registry::load_mods(const recomp::GameEntry& game_entry,
                                                                   const std::string&, uint8_t* rdram,
                                                                   int32_t load_address, uint32_t& ram_used) {
    ++observed().loads;
    ram_used = 0;
    std::vector<recomp::mods::ModLoadErrorDetails> errors;
    if (!games_.contains(game_entry.mod_game_id)) {
        errors.push_back({"", ModLoadError::InvalidGame, game_entry.mod_game_id});
        return errors;
    }
    std::vector<const Mod*> loading;
    for (const Mod& mod : opened_) {
        if (mod.game == game_entry.mod_game_id && (enabled_.contains(mod.id) || is_mod_auto_enabled(mod.id))) {
            if (mod.fail != 0) {
                errors.push_back({mod.fail_id.empty() ? mod.id : mod.fail_id, static_cast<ModLoadError>(mod.fail),
                                  mod.detail});
            }
            loading.push_back(&mod);
        }
    }
    if (!errors.empty()) {
        return errors; // nothing stays loaded
    }
    // Each mod's bytes are its index + 1, so a test can see where each one landed.
    uint32_t offset = static_cast<uint32_t>(load_address) & 0x1FFFFFFFu;
    for (size_t i = 0; i < loading.size(); ++i) {
        for (uint32_t k = 0; k < loading[i]->bytes; ++k) {
            rdram[(offset + ram_used + k) ^ 3u] = static_cast<uint8_t>(i + 1);
        }
        ram_used += loading[i]->bytes;
    }
    return errors;
}

void Registry::register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    auto fields = read_fields(in);
    Mod mod;
    mod.id = fields["id"];
    mod.name = fields["name"];
    mod.game = fields["game"];
    mod.path = filename;
    mod.config = std::make_shared<recomp::config::Config>();
    opened_.push_back(std::move(mod));
}

void Registry::register_deprecated_mod(const std::string& mod_id, recomp::mods::DeprecationStatus status,
                                       const recomp::Version& version) {
    deprecated_[mod_id] = {status, version};
}

void Registry::close_mods() {
    opened_.clear();
    enabled_.clear();
}

recomp::mods::ModContentTypeId Registry::register_content_type(const recomp::mods::ModContentType& type) {
    content_types_.push_back(type);
    return {content_types_.size() - 1};
}

bool Registry::register_container_type(const std::string& extension,
                                       const std::vector<recomp::mods::ModContentTypeId>& types, bool) {
    if (extension.empty()) {
        return false;
    }
    return std::all_of(types.begin(), types.end(),
                       [this](auto id) { return id.value < content_types_.size(); });
}

std::string Registry::get_mod_display_name(size_t index) const {
    return opened_.at(index).name;
}

std::filesystem::path Registry::get_mod_path(size_t index) const {
    return opened_.at(index).path;
}

std::string Registry::get_mod_id(size_t index) const {
    return opened_.at(index).id;
}

recomp::Version Registry::get_mod_version(size_t index) const {
    return opened_.at(index).version;
}

size_t Registry::get_mod_order_index(size_t index) const {
    return index < opened_.size() ? index : recomp::mods::no_index;
}

std::pair<std::string, std::string> Registry::get_mod_import_info(size_t, size_t) const {
    return {};
}

recomp::mods::DependencyState Registry::is_dependency_met(size_t, const std::string&) const {
    return recomp::mods::DependencyState::NotDeclared;
}

void Registry::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    if (enabled && find(mod_id) != nullptr && !deprecated_.contains(mod_id)) {
        enabled_.insert(mod_id);
    } else if (!enabled) {
        enabled_.erase(mod_id);
    }
    if (trigger_save) {
        save_mods_json();
    }
}

bool Registry::is_mod_enabled(const std::string& mod_id) const {
    return enabled_.contains(mod_id);
}

bool Registry::is_mod_auto_enabled(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    if (mod == nullptr || enabled_.contains(mod_id)) {
        return false;
    }
    return mod->auto_enabled || std::any_of(opened_.begin(), opened_.end(), [&](const Mod& other) {
               return enabled_.contains(other.id) && std::find(other.requires_ids.begin(), other.requires_ids.end(),
                                                               mod_id) != other.requires_ids.end();
           });
}

bool Registry::is_mod_deprecated(const std::string& mod_id, const recomp::Version& version) const {
    auto found = deprecated_.find(mod_id);
    if (found == deprecated_.end() || found->second.first == recomp::mods::DeprecationStatus::None) {
        return false;
    }
    const recomp::Version& bound = found->second.second;
    return std::tie(version.major, version.minor, version.patch) <= std::tie(bound.major, bound.minor, bound.patch);
}

recomp::mods::DeprecationStatus Registry::get_mod_deprecation_status(const std::string& mod_id) const {
    auto found = deprecated_.find(mod_id);
    return found == deprecated_.end() ? recomp::mods::DeprecationStatus::None : found->second.first;
}

recomp::Version Registry::get_mod_deprecation_version(const std::string& mod_id) const {
    auto found = deprecated_.find(mod_id);
    return found == deprecated_.end() ? recomp::Version{} : found->second.second;
}

const recomp::config::ConfigSchema& Registry::get_mod_config_schema(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    return mod == nullptr ? empty_schema_ : mod->schema;
}

std::shared_ptr<recomp::config::Config> Registry::get_mod_config(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    return mod == nullptr ? nullptr : mod->config;
}

const std::vector<char>& Registry::get_mod_thumbnail(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    return mod == nullptr ? empty_bytes_ : mod->thumbnail;
}

void Registry::set_mod_config_value(size_t index, const std::string& option_id,
                                    const recomp::config::ConfigValueVariant& value) {
    if (index < opened_.size()) {
        opened_[index].config->set_option_value(option_id, value);
    }
}

void Registry::set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                                    const recomp::config::ConfigValueVariant& value) {
    if (Mod* mod = find(mod_id)) {
        mod->config->set_option_value(option_id, value);
    }
}

recomp::config::ConfigValueVariant Registry::get_mod_config_value(size_t index, const std::string& option_id) const {
    return index < opened_.size() ? opened_[index].config->get_option_value(option_id)
                                  : recomp::config::ConfigValueVariant{};
}

recomp::config::ConfigValueVariant Registry::get_mod_config_value(const std::string& mod_id,
                                                                  const std::string& option_id) const {
    const Mod* mod = find(mod_id);
    return mod == nullptr ? recomp::config::ConfigValueVariant{} : mod->config->get_option_value(option_id);
}

std::string Registry::get_mod_id_from_filename(const std::filesystem::path& filename) const {
    for (const Mod& mod : opened_) {
        if (mod.path.filename() == filename) {
            return mod.id;
        }
    }
    return {};
}

std::filesystem::path Registry::get_mod_filename(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    return mod == nullptr ? std::filesystem::path{} : mod->path;
}

size_t Registry::get_mod_order_index(const std::string& mod_id) const {
    for (size_t i = 0; i < opened_.size(); ++i) {
        if (opened_[i].id == mod_id) {
            return i;
        }
    }
    return recomp::mods::no_index;
}

std::optional<recomp::mods::ModDetails> Registry::get_details_for_mod(const std::string& mod_id) const {
    const Mod* mod = find(mod_id);
    if (mod == nullptr) {
        return std::nullopt;
    }
    return details_of(*mod);
}

std::string Registry::get_latest_game_mode_id() const {
    return latest_game_mode_;
}

void Registry::set_latest_game_mode_id(const std::string& game_mode_id) {
    latest_game_mode_ = game_mode_id;
    save_mods_json();
}

std::vector<recomp::mods::ModDetails> Registry::get_all_mod_details(const std::string& mod_game_id) const {
    std::vector<recomp::mods::ModDetails> all;
    for (const Mod& mod : opened_) {
        if (mod.game == mod_game_id) {
            all.push_back(details_of(mod));
        }
    }
    return all;
}

size_t Registry::game_mode_count(const std::string& mod_game_id, bool include_disabled) const {
    return static_cast<size_t>(std::count_if(opened_.begin(), opened_.end(), [&](const Mod& mod) {
        return mod.game == mod_game_id && mod.gamemode &&
               (include_disabled || enabled_.contains(mod.id) || is_mod_auto_enabled(mod.id));
    }));
}

void Registry::set_mod_index(const std::string&, const std::string& mod_id, size_t new_index) {
    size_t from = get_mod_order_index(mod_id);
    if (from == recomp::mods::no_index || new_index >= opened_.size()) {
        return;
    }
    Mod moving = std::move(opened_[from]);
    opened_.erase(opened_.begin() + static_cast<std::ptrdiff_t>(from));
    opened_.insert(opened_.begin() + static_cast<std::ptrdiff_t>(new_index), std::move(moving));
    save_mods_json();
}

const Mod* Registry::find(const std::string& mod_id) const {
    for (const Mod& mod : opened_) {
        if (mod.id == mod_id) {
            return &mod;
        }
    }
    return nullptr;
}

Mod* Registry::find(const std::string& mod_id) {
    return const_cast<Mod*>(static_cast<const Registry*>(this)->find(mod_id));
}

Registry& install() {
    auto registry = std::make_unique<Registry>();
    Registry& installed = *registry;
    recomp::mods::install_mod_system({std::move(registry), [] { ++observed().config_exports; },
                                      [] { ++observed().hook_exports; }});
    return installed;
}

} // namespace mod_double
