#pragma once

// Building "mod.json" texts for the reader's tests and reading them back.

#include "recomp/mods/manifest.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace recomp::mods {

// Lets failed expectations show the code as a number and its text.
inline void PrintTo(ModOpenError error, std::ostream* out) {
    *out << static_cast<uint32_t>(error) << " (" << error_to_string(error) << ")";
}

} // namespace recomp::mods

namespace mods_test {

// What the reader leaves in error_param when it does not set it.
inline const std::string unset_param = "<unset>";

// The smallest manifest the reader accepts.
inline nlohmann::json base_manifest() {
    return nlohmann::json{
        {"game_id", "mm"},
        {"id", "test_mod"},
        {"display_name", "Test Mod"},
        {"version", "1.2.3"},
        {"authors", nlohmann::json::array({"Ann"})},
        {"minimum_recomp_version", "0.3.0"},
    };
}

inline std::string edited(const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json manifest = base_manifest();
    edit(manifest);
    return manifest.dump();
}

// The base manifest with a "config_schema" holding `options`.
inline std::string with_options(nlohmann::json options) {
    return edited([&options](nlohmann::json& manifest) {
        manifest["config_schema"] = nlohmann::json{{"options", std::move(options)}};
    });
}

struct Parsed {
    recomp::mods::ModOpenError code = recomp::mods::ModOpenError::Good;
    std::string error_param = unset_param;
    recomp::mods::ModManifest manifest;
};

inline Parsed parse(const std::string& text, recomp::config::Config* config) {
    Parsed parsed;
    std::vector<char> bytes(text.begin(), text.end());
    parsed.code = recomp::mods::parse_manifest(parsed.manifest, bytes, parsed.error_param, config);
    return parsed;
}

} // namespace mods_test
