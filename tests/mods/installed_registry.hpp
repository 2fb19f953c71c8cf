#pragma once

// The process's one mod system, installed on first use, with its exports registered.

#include "recomp/mods.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/mods/mod_system.hpp"

namespace mods_test {

inline recomp::mods::ModRegistry& installed_registry() {
    static recomp::mods::ModRegistry* registry = [] {
        recomp::mods::ModSystem system = recomp::mods::make_mod_system();
        auto* context = dynamic_cast<recomp::mods::ModRegistry*>(system.context.get());
        recomp::mods::install_mod_system(std::move(system));
        recomp::mods::register_config_exports();
        recomp::mods::register_hook_exports();
        return context;
    }();
    return *registry;
}

} // namespace mods_test
