#pragma once

// "mod.json": who a mod is, which game it is for, what it needs and which options it offers. The
// reader never throws for bad content: it returns the first problem as a ModOpenError with a detail
// text in error_param, and the caller discards the partly filled manifest.

#include "recomp/config.hpp"
#include "recomp/mod_context.hpp"
#include "recomp/mods/mod_file.hpp"
#include "recomp/version.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace recomp::mods {

struct NativeLibraryManifest {
    std::string name; // as written in the manifest
    std::vector<std::string> exports;
};

// Movable, not copyable: it owns the mod's file handle.
struct ModManifest {
    std::filesystem::path mod_root_path; // set by the opener; empty for a mod built into the program
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    // "dependencies" in file order, then "optional_dependencies" in file order.
    std::vector<Dependency> dependencies;
    // Each dependency's id to its position in `dependencies`; a repeated id keeps its first position.
    std::unordered_map<std::string, size_t> dependencies_by_id;
    Version minimum_recomp_version{-1, -1, -1, {}};
    Version version{-1, -1, -1, {}};
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    // In ascending byte order of the names.
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle; // set by the opener; may be null

    ModManifest() = default;
    ModManifest(ModManifest&&) noexcept = default;
    ModManifest& operator=(ModManifest&&) noexcept = default;
    ModManifest(const ModManifest&) = delete;
    ModManifest& operator=(const ModManifest&) = delete;
};

// Reads `bytes` as "mod.json" into a fresh `manifest`. With a `config`, the "config_schema" options and
// their dependency rules are added to it; without one the options are only validated (their rules
// are not read). Options added before a failure stay in `config`, which is to be discarded with the
// manifest.
ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                            config::Config* config);

// "<mod id>" (any version: 0.0.0) or "<mod id>:<version>", split at the first ":". On failure `out` is
// left untouched.
bool parse_dependency(const std::string& text, Dependency& out);

// True for an id that may name a file and a folder of its own ("mod_config/<id>.json", the mod's save
// folder): not empty, not "." or "..", and without "/", "\", NUL or any other control character.
bool is_safe_mod_id(const std::string& id);

// Key readers. Each sets error_param to the key on IncorrectManifestFieldType (present with another
// JSON type, null included) and MissingManifestField (absent while required). An absent optional key
// gives the target `default_value`.
ModOpenError try_get(std::string& target, const nlohmann::json& object, const std::string& key, bool required,
                     std::string& error_param, const std::string& default_value = {});
ModOpenError try_get(bool& target, const nlohmann::json& object, const std::string& key, bool required,
                     std::string& error_param, bool default_value = false);
// An array of strings; absent and optional leaves `target` untouched.
ModOpenError try_get_vec(std::vector<std::string>& target, const nlohmann::json& object, const std::string& key,
                         bool required, std::string& error_param);
// A required version text; one that does not parse gives `invalid_code` with the text as error_param.
ModOpenError try_get_version(Version& target, const nlohmann::json& object, const std::string& key,
                             std::string& error_param, ModOpenError invalid_code);
// False with `target` untouched when `value` is no array; false with `target` emptied when an element
// is not a string.
bool get_to_vec(const nlohmann::json& value, std::vector<std::string>& target);

} // namespace recomp::mods
