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

} // namespace recomp::mods
