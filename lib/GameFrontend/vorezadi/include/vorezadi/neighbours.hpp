#pragma once

#include "vorezadi/settings_ids.hpp"
#include "vorezadi/ui_callback.hpp"
#include "vorezadi/ui_context.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace dazaredovir::renderer {
enum class TextureMode : int32_t;
}

namespace recomp::config {
class Config;
}

namespace vorezadi {
class Element;
}

namespace vorezadi::config {
// Draws a part of a settings page into the parent element.
using PageCallback = std::function<void(ContextId context, Element* parent)>;
} // namespace vorezadi::config

// The UI's calls into subsystems above the UI core: one struct of function slots per subsystem, each
// slot named after the call it stands for. The program starts with do-nothing slots (getters answer
// false, empty or the settings' defaults; the settings builders throw std::logic_error, as there is no
// registry to make a configuration in); the subsystem installs its own functions at start-up
// (the settings UI: vorezadi/settings_slots.hpp), and tests install recording doubles. Installed
// before the UI runs, read afterwards without a lock.
// The subsystems already linked directly are reached through vorezadi/links/ instead.
namespace vorezadi::neighbours {

// The settings UI (vorezadi::config).
struct SettingsUi {
    std::function<void()> init_modal = [] {};
    // The UI is going down: the modal goes with its context.
    std::function<void()> deinit_modal = [] {};
    std::function<void()> open = [] {};
    // The current tab may refuse.
    std::function<void()> close = [] {};
    // The settings menu's context; no_context while there is none.
    std::function<ContextId()> get_config_context_id = [] { return no_context; };
    std::function<void(const std::string& tab_id)> set_tab = [](const std::string&) {};
    // Enhanced textures are available and the requested and applied renderer configurations agree on
    // the texture settings.
    std::function<bool()> visual_enhancements_ready = [] { return false; };
    // The quick toggle of enhanced textures (asked only once visual_enhancements_ready answered
    // true), the status lines' refresh of each input pass, and F11 / Alt+Enter; the main thread.
    std::function<void()> toggle_visual_enhancements = [] {};
    std::function<void()> refresh_visual_enhancement_status = [] {};
    std::function<void()> toggle_fullscreen = [] {};
    std::function<bool()> general_get_background_input_mode_enabled = [] { return false; };
    std::function<bool()> general_get_debug_mode_enabled = [] { return false; };
    // The general tab's values the input layer reads, in percent, at the settings' defaults. An option
    // the general tab does not offer answers false to its question.
    std::function<double()> general_get_joystick_deadzone = [] { return 5.0; };
    std::function<double()> general_get_gyro_sensitivity = [] { return 25.0; };
    std::function<double()> general_get_mouse_sensitivity = [] { return 100.0; };
    std::function<double()> general_get_mouse_sensitivity_x = [] { return 100.0; };
    std::function<double()> general_get_mouse_sensitivity_y = [] { return 100.0; };
    std::function<double()> general_get_rumble_strength = [] { return 25.0; };
    std::function<bool()> general_has_rumble_strength_option = [] { return true; };
    std::function<bool()> general_has_gyro_sensitivity_option = [] { return true; };
    std::function<bool()> general_has_mouse_sensitivity_option = [] { return true; };
    // The sound tab's main volume in percent.
    std::function<double()> get_main_volume = [] { return 100.0; };
    std::function<void(bool sample_positions_supported)> graphics_update_msaa_supported = [](bool) {};
    std::function<void(uint32_t refresh_rate)> graphics_update_refresh_rate = [](uint32_t) {};
    // The newest failed texture activation, for the graphics tab's status text; `generation` is the
    // texture-mode change count of the request that failed.
    std::function<void(uint64_t generation, dazaredovir::renderer::TextureMode mode, const std::string& message)>
        graphics_report_texture_activation_failure = [](uint64_t, dazaredovir::renderer::TextureMode,
                                                        const std::string&) {};

    // The tab builders and the configurations they return (ids in vorezadi/settings_ids.hpp). The
    // configurations live for the process; `finalize` loads them all, then "controls.json", once.
    std::function<recomp::config::Config&(const std::string& title, const config::PageCallback& first,
                                          const config::PageCallback& second)>
        create_graphics_tab = [](const std::string&, const config::PageCallback&,
                                 const config::PageCallback&) -> recomp::config::Config& { not_installed(); };
    std::function<recomp::config::Config&(const std::string& title, const std::string& id, bool requires_confirmation,
                                          const config::PageCallback& first, const config::PageCallback& second)>
        create_config_tab = [](const std::string&, const std::string&, bool, const config::PageCallback&,
                               const config::PageCallback&) -> recomp::config::Config& { not_installed(); };
    std::function<recomp::config::Config&(config::GeneralTabOptions options, const std::string& title)>
        create_general_tab = [](config::GeneralTabOptions, const std::string&) -> recomp::config::Config& {
        not_installed();
    };
    std::function<void(const std::string& title)> create_controls_tab = [](const std::string&) { not_installed(); };
    std::function<recomp::config::Config&(const std::string& title, const config::PageCallback& options)>
        create_sound_tab = [](const std::string&, const config::PageCallback&) -> recomp::config::Config& {
        not_installed();
    };
    // A tab whose page `create` draws, with no configuration of its own; a hidden tab stays out of
    // the tab strip until set_tab_visible shows it.
    std::function<void(const std::string& title, const std::string& id, const config::PageCallback& create,
                       bool hidden)>
        create_page_tab = [](const std::string&, const std::string&, const config::PageCallback&, bool) {
            not_installed();
        };
    // Shows or hides a registered tab; an id that names no tab changes nothing.
    std::function<void(const std::string& id, bool visible)> set_tab_visible = [](const std::string&, bool) {};
    std::function<void()> finalize = [] { not_installed(); };
    // Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
    std::function<recomp::config::Config&(const std::string& id)> get_config =
        [](const std::string& id) -> recomp::config::Config& { no_config(id); };

    // The builders' answer while no settings UI is installed.
    [[noreturn]] static void not_installed();
    [[noreturn]] static void no_config(const std::string& id);
};

// The configurations of the tabs the settings UI builds itself; each throws like get_config until
// its builder ran.
recomp::config::Config& get_general_config();
recomp::config::Config& get_graphics_config();
recomp::config::Config& get_sound_config();

SettingsUi& settings_ui();

// Replace every slot at once; a default-constructed struct restores the do-nothing slots.
void install(SettingsUi settings);

} // namespace vorezadi::neighbours
