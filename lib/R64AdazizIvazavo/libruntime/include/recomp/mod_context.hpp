#pragma once

// The registry of mods as the runtime core uses it. The mod system implements ModContext; the
// runtime core owns the one instance and reaches it only through the recomp::mods facade
// (recomp/mods.hpp), which serialises every call with one mutex.

#include "recomp/config.hpp"
#include "recomp/game.hpp"
#include "recomp/version.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace recomp::mods {

enum class ModOpenError : uint32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumRecompVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

enum class ModLoadError : uint32_t {
    Good = 0,
    InvalidGame = 1,
    RequiresNewerVersion = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

std::string error_to_string(ModOpenError error);
std::string error_to_string(ModLoadError error);

enum class DeprecationStatus : uint32_t {
    None = 0,
    Integrated = 1,
    VersionHasIssues = 2,
    ModHasIssues = 3,
};

enum class DependencyState : uint32_t {
    Met = 0,
    NotDeclared = 1,
    NotLoaded = 2,
    WrongVersion = 3,
};

struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
};

struct Dependency {
    std::string mod_id;
    Version version;
    bool optional = false;
};

// A value record: it stays valid after the registry changes.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

struct ModContentTypeId {
    size_t value = 0;
    friend bool operator==(const ModContentTypeId&, const ModContentTypeId&) = default;
};

class ModContext;
class ModHandle;

struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext& context, const ModHandle& mod) = nullptr;
    void (*on_disabled)(ModContext& context, const ModHandle& mod) = nullptr;
    void (*on_reordered)(ModContext& context) = nullptr;
};

inline constexpr size_t no_index = static_cast<size_t>(-1);

// Indexes are positions in the list of opened mods. No member may call back into the facade.
class ModContext {
public:
    virtual ~ModContext() = default;

    // Start-up and game start.
    virtual void set_mods_config_path(const std::filesystem::path& path) = 0;
    virtual void set_mod_config_directory(const std::filesystem::path& path) = 0;
    virtual std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mod_folder) = 0;
    virtual void load_mods_config() = 0;
    virtual void register_game(const std::string& mod_game_id) = 0;
    // Loads the enabled mods of the entry's mod game id from guest address load_address and reports
    // the bytes they occupy; on failure the mods are unloaded again.
    virtual std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                                       uint8_t* rdram, int32_t load_address,
                                                       uint32_t& ram_used) = 0;

    // Registration.
    virtual void register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) = 0;
    virtual void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status,
                                         const Version& version) = 0;
    virtual void close_mods() = 0;
    virtual ModContentTypeId register_content_type(const ModContentType& type) = 0;
    virtual bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                         bool requires_manifest) = 0;

    // Queries by index.
    virtual std::string get_mod_display_name(size_t index) const = 0;
    virtual std::filesystem::path get_mod_path(size_t index) const = 0;
    virtual std::string get_mod_id(size_t index) const = 0;
    virtual Version get_mod_version(size_t index) const = 0;
    virtual size_t get_mod_order_index(size_t index) const = 0;
    virtual std::pair<std::string, std::string> get_mod_import_info(size_t index, size_t import_index) const = 0;
    virtual DependencyState is_dependency_met(size_t index, const std::string& dependency_id) const = 0;

    // Queries and changes by mod id.
    virtual void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) = 0;
    virtual bool is_mod_enabled(const std::string& mod_id) const = 0;
    virtual bool is_mod_auto_enabled(const std::string& mod_id) const = 0;
    virtual bool is_mod_deprecated(const std::string& mod_id, const Version& version) const = 0;
    virtual DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) const = 0;
    virtual Version get_mod_deprecation_version(const std::string& mod_id) const = 0;
    // Valid only while the mod stays opened; the facade hands out copies.
    virtual const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) const = 0;
    // Shared, so that a holder keeps the Config alive across a rescan; null for an absent id.
    virtual std::shared_ptr<config::Config> get_mod_config(const std::string& mod_id) const = 0;
    // Valid only while the mod stays opened; the facade hands out copies.
    virtual const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const = 0;
    virtual void set_mod_config_value(size_t index, const std::string& option_id,
                                      const config::ConfigValueVariant& value) = 0;
    virtual void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                                      const config::ConfigValueVariant& value) = 0;
    virtual config::ConfigValueVariant get_mod_config_value(size_t index, const std::string& option_id) const = 0;
    virtual config::ConfigValueVariant get_mod_config_value(const std::string& mod_id,
                                                            const std::string& option_id) const = 0;
    virtual std::string get_mod_id_from_filename(const std::filesystem::path& filename) const = 0;
    virtual std::filesystem::path get_mod_filename(const std::string& mod_id) const = 0;
    virtual size_t get_mod_order_index(const std::string& mod_id) const = 0;
    virtual std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const = 0;

    // Whole registry.
    virtual std::string get_latest_game_mode_id() const = 0;
    virtual void set_latest_game_mode_id(const std::string& game_mode_id) = 0;
    virtual std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) const = 0;
    virtual size_t game_mode_count(const std::string& mod_game_id, bool include_disabled) const = 0;
    virtual void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index) = 0;
};

} // namespace recomp::mods
