#include "vorezadi/neighbours.hpp"

#include "vorezadi/links/mods_ui_link.hpp"

#include <stdexcept>

namespace vorezadi::neighbours {

namespace {

// Installed during start-up, before any UI thread reads them.
SettingsUi settings;

} // namespace

SettingsUi& settings_ui() { return settings; }

void install(SettingsUi replacement) { settings = std::move(replacement); }

} // namespace vorezadi::neighbours

namespace vorezadi {

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    linked<ModsUiLink>().queue_ui_callback(element, event, callback);
}

} // namespace vorezadi

namespace vorezadi::neighbours {

void SettingsUi::not_installed() {
    throw std::logic_error("The settings UI is not installed: no configuration can be registered");
}

void SettingsUi::no_config(const std::string& id) {
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

recomp::config::Config& get_general_config() { return settings_ui().get_config(config::general::id); }
recomp::config::Config& get_graphics_config() { return settings_ui().get_config(config::graphics::id); }
recomp::config::Config& get_sound_config() { return settings_ui().get_config(config::sound::id); }

} // namespace vorezadi::neighbours
