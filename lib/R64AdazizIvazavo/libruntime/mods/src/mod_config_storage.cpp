// Each mod's stored option values: reading and writing "mod_config/<mod id>.json".
#include "recomp/mods/mod_registry.hpp"

namespace recomp::mods {

bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    // Only a file written for this mod, with its values under "storage", is taken.
    return config.load_config([mod_id](nlohmann::json& document) {
        if (!document.is_object()) {
            return false;
        }
        auto id = document.find("mod_id");
        auto storage = document.find("storage");
        return id != document.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != document.end() && storage->is_object();
    });
}

bool save_mod_config_storage(const std::string& mod_id, const Version& mod_version, const config::Config* config,
                             const nlohmann::json& storage) {
    nlohmann::json document = nlohmann::json::object();
    document["mod_id"] = mod_id;
    document["mod_version"] = mod_version.to_string();
    document["recomp_version"] = get_project_version().to_string();
    document["storage"] = storage;
    try {
        return config->save_config_json(std::move(document));
    } catch (const nlohmann::json::exception&) {
        return false; // text that is not UTF-8: nothing was touched
    }
}

} // namespace recomp::mods
