#pragma once

// The mods facade: the only way into the one mod registry. Each function takes the registry's
// mutex, makes one call and returns a copy of the result, so nothing it hands out refers into the
// registry after the lock is released: a rescan or close_mods on another thread cannot free what a
// caller still reads. Mod configurations are shared instead (Config guards itself).

#include "recomp/mod_context.hpp"

#include <memory>

namespace recomp::mods {

// What the mod system supplies: the registry and the registration of its guest exports.
struct ModSystem {
    std::unique_ptr<ModContext> context;
    void (*register_config_exports)() = nullptr; // mandatory
    void (*register_hook_exports)() = nullptr;   // mandatory
};

// Installs the mod system; once, during program initialisation, before recomp::start. Every facade
// function throws std::logic_error "No mod registry is installed" until then, and a second install
// throws std::logic_error too.
void install_mod_system(ModSystem system);

// Takes the installed mod system out again (nothing when none is installed), so that the next test
// of a process may install its own. For tests only: the program installs once and keeps it.
void uninstall_mod_system_for_testing();

// <configuration folder>/mods; takes no lock.
std::filesystem::path get_mods_directory();
// Prepares the mod recompiler, creates the "mods" and "mod_config" folders and gives the registry
// their paths. Once, from recomp::start.
void initialize_mods();
// Opens every mod in the mods folder, prints a line for each that failed, then applies mods.json.
void scan_mods();
std::string deprecation_status_to_message(DeprecationStatus status);

void register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes);
void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version);
void close_mods();
ModContentTypeId register_mod_content_type(const ModContentType& type);
bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                 bool requires_manifest);

std::string get_mod_display_name(size_t index);
std::filesystem::path get_mod_path(size_t index);
std::pair<std::string, std::string> get_mod_import_info(size_t index, size_t import_index);
DependencyState is_dependency_met(size_t index, const std::string& dependency_id);
// Always saves mods.json.
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
bool is_mod_deprecated(const std::string& mod_id, const Version& version);
DeprecationStatus get_mod_deprecation_status(const std::string& mod_id);
Version get_mod_deprecation_version(const std::string& mod_id);
// A copy; empty for an absent id.
config::ConfigSchema get_mod_config_schema(const std::string& mod_id);
// Null for an absent id. The Config stays usable after a rescan but is then no longer the registry's.
std::shared_ptr<config::Config> get_mod_config(const std::string& mod_id);
// A copy; empty for an absent id.
std::vector<char> get_mod_thumbnail(const std::string& mod_id);
void set_mod_config_value(size_t index, const std::string& option_id, const config::ConfigValueVariant& value);
void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                          const config::ConfigValueVariant& value);
config::ConfigValueVariant get_mod_config_value(size_t index, const std::string& option_id);
config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id);
std::string get_latest_game_mode_id();
void set_latest_game_mode_id(const std::string& game_mode_id);
std::string get_mod_id_from_filename(const std::filesystem::path& filename);
std::filesystem::path get_mod_filename(const std::string& mod_id);
// -1 when unknown.
size_t get_mod_order_index(const std::string& mod_id);
size_t get_mod_order_index(size_t index);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
size_t game_mode_count(const std::string& mod_game_id, bool include_disabled);
Version get_mod_version(size_t index);
std::string get_mod_id(size_t index);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index);

// Guest exports of the mod configuration API and of hooked functions' return values; registered
// once by recomp::start after guest memory exists, through the installed mod system.
void register_config_exports();
void register_hook_exports();

} // namespace recomp::mods
