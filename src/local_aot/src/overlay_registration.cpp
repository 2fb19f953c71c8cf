#include "local_aot/overlay_registration.hpp"

#include "enhancements/camera_hooks.hpp"
#include "enhancements/diagnostic_hooks.hpp"
#include "game_hooks/input_prompts.hpp"
#include "local_aot/module_loader.hpp"
#include "modernization/quick_actions.hpp"
#include "modernization/tribal_classifier.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/weapon_shortcut_hud.hpp"
#include "recomp/overlays.hpp"

#include <stdexcept>
#include <string>

namespace dwg::local_aot {

void register_loaded_overlays(const profile::GameProfile& profile, std::span<const profile::GuestForwarder> forwarders) {
    DwgAotModule& table = module();
    if (profile.module_registered == nullptr) {
        throw std::logic_error("Game profile '" + std::string(profile.id) + "' has no module-registered hook");
    }
    profile.module_registered({forwarders, &modernization::initialize_tribal_classifier,
                               &input_prompts::set_font_printer, &camera::set_camera_selector,
                               &modernization::set_weapon_selector, &enhancements::set_game_character_lookup,
                               &hud::set_game_routine});
    // The HUD cannot link the shell's prompts (they link the HUD), so it is told where to ask.
    hud::set_prompt_device_source(&input_prompts::current_device);
    // The runtime core keeps the module's tables, not copies: they live as long as the module.
    recomp::overlays::register_overlays({table.sections, table.section_count, table.total_sections},
                                        {table.overlays, table.overlay_count});
}

} // namespace dwg::local_aot
