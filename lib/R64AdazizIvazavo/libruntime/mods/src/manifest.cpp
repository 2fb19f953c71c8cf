#include "recomp/mods/manifest.hpp"

#include "recomp/mods/config_schema.hpp"

#include <MipsXlat/mod_id.hpp>

#include <algorithm>

namespace recomp::mods {

namespace {

using nlohmann::json;

// Unicode's control characters as they appear in UTF-8: C0 and DEL are single bytes, C1 is the lead
// byte 0xC2 followed by 0x80..0x9F.
bool holds_control_character(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// A string or boolean member: `accepts` tells whether the member has the JSON type of T.
template <typename T, typename Accepts>
ModOpenError read_scalar(T& target, const json& object, const std::string& key, bool required,
                         std::string& error_param, const T& default_value, Accepts accepts) {
    auto found = object.find(key);
    if (found == object.end()) {
        if (required) {
            error_param = key;
            return ModOpenError::MissingManifestField;
        }
        target = default_value;
        return ModOpenError::Good;
    }
    if (!accepts(*found)) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    target = found->template get<T>();
    return ModOpenError::Good;
}

ModOpenError read_dependency_list(ModManifest& manifest, const json& document, const std::string& key,
                                  bool optional, std::string& error_param) {
    std::vector<std::string> texts;
    if (auto result = try_get_vec(texts, document, key, false, error_param); result != ModOpenError::Good) {
        return result;
    }
    for (const std::string& text : texts) {
        Dependency dependency;
        if (!parse_dependency(text, dependency)) {
            error_param = text;
            return ModOpenError::InvalidDependencyString;
        }
        dependency.optional = optional;
        manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

// Members of a JSON object come in ascending byte order of their keys, which is the library order.
ModOpenError read_native_libraries(ModManifest& manifest, const json& document, std::string& error_param) {
    auto found = document.find("native_libraries");
    if (found == document.end()) {
        return ModOpenError::Good;
    }
    if (!found->is_object()) {
        error_param = "native_libraries";
        return ModOpenError::IncorrectManifestFieldType;
    }
    for (const auto& [name, exports] : found->items()) {
        NativeLibraryManifest library{name, {}};
        if (!get_to_vec(exports, library.exports)) {
            error_param = "native_libraries";
            return ModOpenError::IncorrectManifestFieldType;
        }
        manifest.native_libraries.push_back(std::move(library));
    }
    return ModOpenError::Good;
}

ModOpenError read_config_schema(const json& document, config::Config* config, std::string& error_param) {
    auto found = document.find("config_schema");
    if (found == document.end()) {
        return ModOpenError::Good;
    }
    if (!found->is_object()) {
        error_param = "config_schema";
        return ModOpenError::IncorrectManifestFieldType;
    }
    return parse_config_schema(*found, config, error_param);
}

} // namespace

bool is_safe_mod_id(const std::string& id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    if (id.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    return !holds_control_character(id);
}

ModOpenError try_get(std::string& target, const json& object, const std::string& key, bool required,
                     std::string& error_param, const std::string& default_value) {
    return read_scalar(target, object, key, required, error_param, default_value,
                       [](const json& value) { return value.is_string(); });
}

ModOpenError try_get(bool& target, const json& object, const std::string& key, bool required,
                     std::string& error_param, bool default_value) {
    return read_scalar(target, object, key, required, error_param, default_value,
                       [](const json& value) { return value.is_boolean(); });
}

ModOpenError try_get_vec(std::vector<std::string>& target, const json& object, const std::string& key, bool required,
                         std::string& error_param) {
    auto found = object.find(key);
    if (found == object.end()) {
        if (required) {
            error_param = key;
            return ModOpenError::MissingManifestField;
        }
        return ModOpenError::Good;
    }
    if (!get_to_vec(*found, target)) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    return ModOpenError::Good;
}

ModOpenError try_get_version(Version& target, const json& object, const std::string& key, std::string& error_param,
                             ModOpenError invalid_code) {
    std::string text;
    if (auto result = try_get(text, object, key, true, error_param); result != ModOpenError::Good) {
        return result;
    }
    if (!Version::from_string(text, target)) {
        error_param = text;
        return invalid_code;
    }
    return ModOpenError::Good;
}

bool get_to_vec(const json& value, std::vector<std::string>& target) {
    if (!value.is_array()) {
        return false;
    }
    target.clear();
    target.reserve(value.size());
    for (const json& element : value) {
        if (!element.is_string()) {
            target.clear();
            return false;
        }
        target.push_back(element.get<std::string>());
    }
    return true;
}

bool parse_dependency(const std::string& text, Dependency& out) {
    std::string mod_id;
    Version version;
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        mod_id = text;
        version = Version{0, 0, 0, {}};
    } else {
        mod_id = text.substr(0, colon);
        if (!Version::from_string(std::string_view(text).substr(colon + 1), version)) {
            return false;
        }
    }
    if (!MipsXlat::validate_mod_id(mod_id)) {
        return false;
    }
    out.mod_id = std::move(mod_id);
    out.version = std::move(version);
    out.optional = false;
    return true;
}

ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                            config::Config* config) {
    // The JSON parser takes a NUL byte for the end of the text and would accept whatever follows
    // it; no valid JSON text holds one.
    if (std::find(bytes.begin(), bytes.end(), '\0') != bytes.end()) {
        return ModOpenError::FailedToParseManifest;
    }
    // Strict JSON: no exceptions for bad syntax, and comments are a syntax error.
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (document.is_discarded()) {
        return ModOpenError::FailedToParseManifest;
    }
    if (!document.is_object()) {
        return ModOpenError::InvalidManifestSchema;
    }

    std::string game_id;
    if (auto result = try_get(game_id, document, "game_id", true, error_param); result != ModOpenError::Good) {
        return result;
    }
    manifest.mod_game_ids.push_back(std::move(game_id));

    if (auto result = try_get(manifest.mod_id, document, "id", true, error_param); result != ModOpenError::Good) {
        return result;
    }
    // The id names the mod's configuration file and save folder, so it must stay one path component.
    if (!is_safe_mod_id(manifest.mod_id)) {
        error_param = "id";
        return ModOpenError::InvalidManifestSchema;
    }

    ModOpenError result = try_get(manifest.display_name, document, "display_name", true, error_param);
    if (result == ModOpenError::Good) {
        result = try_get(manifest.description, document, "description", false, error_param);
    }
    if (result == ModOpenError::Good) {
        result = try_get(manifest.short_description, document, "short_description", false, error_param);
    }
    if (result == ModOpenError::Good) {
        result = try_get_version(manifest.version, document, "version", error_param,
                                 ModOpenError::InvalidVersionString);
    }
    if (result == ModOpenError::Good) {
        result = try_get_vec(manifest.authors, document, "authors", true, error_param);
    }
    if (result == ModOpenError::Good) {
        result = try_get_version(manifest.minimum_recomp_version, document, "minimum_recomp_version", error_param,
                                 ModOpenError::InvalidMinimumRecompVersionString);
    }
    if (result == ModOpenError::Good) {
        result = try_get(manifest.enabled_by_default, document, "enabled_by_default", false, error_param, true);
    }
    if (result == ModOpenError::Good) {
        result = try_get(manifest.custom_gamemode, document, "custom_gamemode", false, error_param, false);
    }
    if (result == ModOpenError::Good) {
        result = read_dependency_list(manifest, document, "dependencies", false, error_param);
    }
    if (result == ModOpenError::Good) {
        result = read_dependency_list(manifest, document, "optional_dependencies", true, error_param);
    }
    if (result == ModOpenError::Good) {
        result = read_native_libraries(manifest, document, error_param);
    }
    if (result == ModOpenError::Good) {
        result = read_config_schema(document, config, error_param);
    }
    return result;
}

} // namespace recomp::mods
