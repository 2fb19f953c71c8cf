#include "vorezadi/neighbours.hpp"

namespace vorezadi::neighbours {

namespace {

// Installed during start-up, before any UI thread reads them.
SettingsUi settings;
ModsUi mods;

} // namespace

SettingsUi& settings_ui() { return settings; }

ModsUi& mods_ui() { return mods; }

void install(SettingsUi replacement) { settings = std::move(replacement); }

void install(ModsUi replacement) { mods = std::move(replacement); }

} // namespace vorezadi::neighbours

namespace vorezadi {

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    neighbours::mods_ui().queue_ui_callback(element, event, callback);
}

} // namespace vorezadi

namespace vorezadi::neighbours {

namespace program {

namespace {

// The program's configurations, created during start-up registration on the main thread.
config::ConfigRegistry& registry() {
    static config::ConfigRegistry configs;
    return configs;
}

} // namespace

recomp::config::Config& create_graphics_tab(const std::string& title, const config::PageCallback& first,
                                            const config::PageCallback& second) {
    return registry().create_graphics_tab(title, first, second);
}

recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                          bool requires_confirmation, const config::PageCallback& first,
                                          const config::PageCallback& second) {
    return registry().create_config_tab(title, id, requires_confirmation, first, second);
}

recomp::config::Config& create_general_tab(config::GeneralTabOptions options, const std::string& title) {
    return registry().create_general_tab(options, title);
}

void create_controls_tab(const std::string& title) { registry().create_controls_tab(title); }

recomp::config::Config& create_sound_tab(const std::string& title, const config::PageCallback& options) {
    return registry().create_sound_tab(title, options);
}

void finalize() { registry().finalize(); }

recomp::config::Config& get_config(const std::string& id) { return registry().get_config(id); }

} // namespace program

recomp::config::Config& get_general_config() { return settings_ui().get_config(config::general::id); }
recomp::config::Config& get_graphics_config() { return settings_ui().get_config(config::graphics::id); }
recomp::config::Config& get_sound_config() { return settings_ui().get_config(config::sound::id); }

} // namespace vorezadi::neighbours
