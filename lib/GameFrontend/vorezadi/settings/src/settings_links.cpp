// The settings links on a registry.

#include "vorezadi/settings_links.hpp"

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/settings_tabs.hpp"

#include "recomp/config.hpp"

namespace vorezadi::config {

void RegistryModal::init_modal() { registry_.init_modal(); }
void RegistryModal::deinit_modal() { registry_.forget_modal(); }
void RegistryModal::open() { registry_.open(); }
void RegistryModal::close() { registry_.close(); }

ContextId RegistryModal::config_context_id() {
    return registry_.has_modal() ? registry_.get_config_context_id() : no_context;
}

void RegistryModal::set_tab(const std::string& tab_id) { registry_.set_tab(tab_id); }

void RegistryModal::set_tab_visible(const std::string& tab_id, bool visible) {
    if (registry_.has_modal()) {
        registry_.set_tab_visible(tab_id, visible);
        return;
    }
    for (const PendingTab& tab : registry_.get_pending_tabs()) {
        if (tab.id == tab_id) {
            registry_.set_tab_visible(tab_id, visible);
            return;
        }
    }
}

namespace {

double general_number_or_zero(const ConfigRegistry& registry, const std::string& option_id) {
    return detail::general_has(registry, option_id) ? detail::general_number(registry, option_id) : 0.0;
}

} // namespace

bool RegistryGeneralOptions::background_input_mode_enabled() { return detail::background_input_enabled(registry_); }

bool RegistryGeneralOptions::debug_mode_enabled() {
    return detail::general_bool(registry_, general::options::debug_mode);
}

double RegistryGeneralOptions::joystick_deadzone() {
    return general_number_or_zero(registry_, general::options::joystick_deadzone);
}

// Without the option the settings offer no gyro aiming.
double RegistryGeneralOptions::gyro_sensitivity() {
    return general_number_or_zero(registry_, general::options::gyro_sensitivity);
}

double RegistryGeneralOptions::mouse_sensitivity() {
    return general_number_or_zero(registry_, general::options::mouse_sensitivity);
}

double RegistryGeneralOptions::mouse_sensitivity_x() {
    return general_number_or_zero(registry_, general::options::mouse_sensitivity_x);
}

double RegistryGeneralOptions::mouse_sensitivity_y() {
    return general_number_or_zero(registry_, general::options::mouse_sensitivity_y);
}

double RegistryGeneralOptions::rumble_strength() {
    return general_number_or_zero(registry_, general::options::rumble_strength);
}

bool RegistryGeneralOptions::has_rumble_strength_option() {
    return detail::general_has(registry_, general::options::rumble_strength);
}

bool RegistryGeneralOptions::has_gyro_sensitivity_option() {
    return detail::general_has(registry_, general::options::gyro_sensitivity);
}

bool RegistryGeneralOptions::has_mouse_sensitivity_option() {
    return detail::general_has(registry_, general::options::mouse_sensitivity);
}

double RegistrySoundOptions::main_volume() { return detail::main_volume(registry_); }

RegistryGraphics::RegistryGraphics(ConfigRegistry& registry) : graphics_(registry.graphics_tab()) {}

void RegistryGraphics::update_msaa_supported(bool sample_positions_supported) {
    graphics_.update_msaa_supported(sample_positions_supported);
}

void RegistryGraphics::update_refresh_rate(uint32_t refresh_rate) { graphics_.update_refresh_rate(refresh_rate); }

void RegistryGraphics::report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                                         const std::string& message) {
    graphics_.report_texture_activation_failure(generation, mode, message);
}

bool RegistryGraphics::visual_enhancements_ready() { return graphics_.visual_enhancements_ready(); }
void RegistryGraphics::toggle_visual_enhancements() { graphics_.toggle_visual_enhancements(); }
void RegistryGraphics::refresh_visual_enhancement_status() { graphics_.refresh_visual_enhancement_status(); }
void RegistryGraphics::toggle_fullscreen() { graphics_.toggle_fullscreen(); }

recomp::config::Config& RegistryTabs::create_graphics_tab(const std::string& title, const PageCallback& first,
                                                          const PageCallback& second) {
    return registry_.create_graphics_tab(title, first, second);
}

recomp::config::Config& RegistryTabs::create_config_tab(const std::string& title, const std::string& id,
                                                        bool requires_confirmation, const PageCallback& first,
                                                        const PageCallback& second) {
    return registry_.create_config_tab(title, id, requires_confirmation, first, second);
}

recomp::config::Config& RegistryTabs::create_general_tab(GeneralTabOptions options, const std::string& title) {
    return registry_.create_general_tab(options, title);
}

void RegistryTabs::create_controls_tab(const std::string& title) { registry_.create_controls_tab(title); }

recomp::config::Config& RegistryTabs::create_sound_tab(const std::string& title, const PageCallback& options) {
    return registry_.create_sound_tab(title, options);
}

void RegistryTabs::create_page_tab(const std::string& title, const std::string& id, const PageCallback& create,
                                   bool hidden) {
    registry_.create_tab(title, id, create, {}, {});
    if (hidden) {
        registry_.set_tab_visible(id, false);
    }
}

void RegistryTabs::finalize() { registry_.finalize(); }

recomp::config::Config& RegistryTabs::get_config(const std::string& id) { return registry_.get_config(id); }

RegistryLinks::RegistryLinks(ConfigRegistry& registry)
    : modal(registry), general(registry), sound(registry), graphics(registry), tabs(registry) {}

void RegistryLinks::lend() {
    vorezadi::lend<SettingsModalLink>(modal);
    vorezadi::lend<GeneralOptionsLink>(general);
    vorezadi::lend<SoundOptionsLink>(sound);
    vorezadi::lend<GraphicsSettingsLink>(graphics);
    vorezadi::lend<SettingsTabsLink>(tabs);
}

void RegistryLinks::lend_nulls() {
    vorezadi::lend_null<SettingsModalLink>();
    vorezadi::lend_null<GeneralOptionsLink>();
    vorezadi::lend_null<SoundOptionsLink>();
    vorezadi::lend_null<GraphicsSettingsLink>();
    vorezadi::lend_null<SettingsTabsLink>();
}

} // namespace vorezadi::config
