#include "recomp/mods/mod_system.hpp"

#include "recomp/mods/config_exports.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_registry.hpp"

namespace recomp::mods {

ModSystem make_mod_system() {
    ModSystem system;
    system.context = std::make_unique<ModRegistry>();
    system.register_config_exports = &register_config_api_exports;
    system.register_hook_exports = &register_hook_return_exports;
    return system;
}

} // namespace recomp::mods
