#include "vorezadi/settings_tabs.hpp"

#include "registry_entry.hpp"

#include <stdexcept>
#include <utility>
#include <variant>

namespace vorezadi::config {

const std::vector<recomp::config::ConfigOptionEnumOption> background_input_options = {
    {BackgroundInputMode::Off, "Off"},
    {BackgroundInputMode::On, "On"},
};

namespace {

void add_general_options(recomp::config::Config& config, GeneralTabOptions flags) {
    namespace ids = general::options;
    config.add_bool_option(ids::debug_mode, "Debug Mode", "Enables debugging features.", false, true);
    if (flags.has_rumble_strength) {
        config.add_percent_number_option(ids::rumble_strength, "Rumble Strength",
                                         "Controls the strength of rumble when using a controller that supports "
                                         "it. <b>Setting this to zero will disable rumble.</b>",
                                         25);
    }
    if (flags.has_gyro_sensitivity) {
        config.add_percent_number_option(ids::gyro_sensitivity, "Gyro Sensitivity",
                                         "Controls the sensitivity of gyro aiming when using items in first person "
                                         "for controllers that support it.<b>Setting this to zero will disable "
                                         "gyro.</b><br /><br /><b>Note: To recalibrate controller gyro, set the "
                                         "controller down on a still, flat surface for 5 seconds.</b>",
                                         25);
    }
    if (flags.has_mouse_sensitivity) {
        config.add_number_option(ids::mouse_sensitivity_x, "Mouse Horizontal Sensitivity",
                                 "Horizontal multiplier for mouse aiming.", 0, 200, 5, 0, true, 100);
        config.add_number_option(ids::mouse_sensitivity_y, "Mouse Vertical Sensitivity",
                                 "Vertical multiplier for mouse aiming.", 0, 200, 5, 0, true, 100);
        config.add_percent_number_option(ids::mouse_sensitivity, "Mouse Sensitivity",
                                         "Controls the sensitivity of mouse aiming when using items in first person. "
                                         "<b>Setting this to zero will disable mouse aiming.</b><br /><br /><b>Note: "
                                         "This option does not allow mouse buttons to activate items. Mouse aiming "
                                         "is intended to be used with inputs that are mapped to mouse movement, such "
                                         "as gyro on Steam Deck.</b>",
                                         100);
    }
    config.add_percent_number_option(ids::joystick_deadzone, "Joystick Deadzone",
                                     "Applies a deadzone to joystick inputs.", 5);
    config.add_enum_option(ids::background_input_mode, "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                           "affect keyboard input.</b>",
                           background_input_options, static_cast<uint32_t>(BackgroundInputMode::On));
}

} // namespace

recomp::config::Config& ConfigRegistry::create_general_tab(GeneralTabOptions options, const std::string& name) {
    recomp::config::Config& config = create_config_tab(name, general::id, false, {}, {});
    created_general_config_ = true;
    add_general_options(config, options);
    return config;
}

recomp::config::Config& ConfigRegistry::create_sound_tab(const std::string& name, PageCallback options) {
    recomp::config::Config& config = create_config_tab(name, sound::id, false, {}, std::move(options));
    created_sound_config_ = true;
    config.add_percent_number_option(sound::options::main_volume, "Main Volume",
                                     "Controls the main volume of the game.", 100);
    return config;
}

recomp::config::Config& ConfigRegistry::get_general_config() const {
    if (!created_general_config_) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
    return get_config(general::id);
}

recomp::config::Config& ConfigRegistry::get_sound_config() const {
    if (!created_sound_config_) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return get_config(sound::id);
}

namespace detail {

// Copies out of the configuration under its lock: never a reference into its storage.
double general_number(const ConfigRegistry& registry, const std::string& option_id) {
    return std::get<double>(registry.get_general_config().get_option_value(option_id));
}

bool general_bool(const ConfigRegistry& registry, const std::string& option_id) {
    return std::get<bool>(registry.get_general_config().get_option_value(option_id));
}

bool general_has(const ConfigRegistry& registry, const std::string& option_id) {
    return registry.get_general_config().has_option(option_id);
}

bool background_input_enabled(const ConfigRegistry& registry) {
    return std::get<uint32_t>(registry.get_general_config().get_option_value(general::options::background_input_mode)) ==
           static_cast<uint32_t>(BackgroundInputMode::On);
}

double main_volume(const ConfigRegistry& registry) {
    return std::get<double>(registry.get_sound_config().get_option_value(sound::options::main_volume));
}

} // namespace detail

recomp::config::Config& create_general_tab(GeneralTabOptions options, const std::string& name) {
    return program_registry().create_general_tab(options, name);
}

recomp::config::Config& get_general_config() { return program_registry().get_general_config(); }

bool get_general_config_bool_value(const std::string& option_id) {
    return detail::general_bool(program_registry(), option_id);
}

recomp::config::Config& create_sound_tab(const std::string& name, PageCallback options) {
    return program_registry().create_sound_tab(name, std::move(options));
}

recomp::config::Config& get_sound_config() { return program_registry().get_sound_config(); }

namespace general {
bool has_rumble_strength_option() { return detail::general_has(program_registry(), options::rumble_strength); }
bool has_gyro_sensitivity_option() { return detail::general_has(program_registry(), options::gyro_sensitivity); }
bool has_mouse_sensitivity_option() { return detail::general_has(program_registry(), options::mouse_sensitivity); }
double get_rumble_strength() { return detail::general_number(program_registry(), options::rumble_strength); }
double get_gyro_sensitivity() { return detail::general_number(program_registry(), options::gyro_sensitivity); }
double get_mouse_sensitivity() { return detail::general_number(program_registry(), options::mouse_sensitivity); }
double get_mouse_sensitivity_x() { return detail::general_number(program_registry(), options::mouse_sensitivity_x); }
double get_mouse_sensitivity_y() { return detail::general_number(program_registry(), options::mouse_sensitivity_y); }
double get_joystick_deadzone() { return detail::general_number(program_registry(), options::joystick_deadzone); }
bool get_background_input_mode_enabled() { return detail::background_input_enabled(program_registry()); }
bool get_debug_mode_enabled() { return detail::general_bool(program_registry(), options::debug_mode); }
} // namespace general

namespace sound {
double get_main_volume() { return detail::main_volume(program_registry()); }
} // namespace sound

} // namespace vorezadi::config
