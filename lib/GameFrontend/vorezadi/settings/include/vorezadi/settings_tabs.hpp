#pragma once

// The general and sound tabs of the settings modal, on the program's registry, and the getters
// through which input, audio output and the UI read their values. The getters read the stored
// values through the configuration's own lock, so any thread may call them while the options page
// edits the same options.
//
// Until its builder ran, every getter of a tab throws std::runtime_error; a value getter whose
// option is absent (or of another kind) throws std::bad_variant_access, so a caller that cannot be
// sure the option exists asks the matching option test first.

#include "vorezadi/config_registry.hpp"
#include "vorezadi/settings_ids.hpp"

#include "recomp/config.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vorezadi::config {

enum class BackgroundInputMode : uint32_t { Off = 0, On = 1 };
// (Off, "Off") and (On, "On"): each text is both the key in the file and the name shown.
extern const std::vector<recomp::config::ConfigOptionEnumOption> background_input_options;

recomp::config::Config& create_general_tab(GeneralTabOptions options, const std::string& name);
recomp::config::Config& get_general_config();
bool get_general_config_bool_value(const std::string& option_id);

recomp::config::Config& create_sound_tab(const std::string& name, PageCallback options);
recomp::config::Config& get_sound_config();

namespace general {
bool has_rumble_strength_option();
bool has_gyro_sensitivity_option();
bool has_mouse_sensitivity_option();
// Percent, as the options hold them (100 is 100 %).
double get_rumble_strength();
double get_gyro_sensitivity();
double get_mouse_sensitivity();
double get_mouse_sensitivity_x(); // 0 to 200
double get_mouse_sensitivity_y(); // 0 to 200
double get_joystick_deadzone();
bool get_background_input_mode_enabled();
bool get_debug_mode_enabled();
} // namespace general

namespace sound {
double get_main_volume();
} // namespace sound

// The same questions of any registry (the free functions above ask the program's).
namespace detail {
double general_number(const ConfigRegistry& registry, const std::string& option_id);
bool general_bool(const ConfigRegistry& registry, const std::string& option_id);
bool general_has(const ConfigRegistry& registry, const std::string& option_id);
bool background_input_enabled(const ConfigRegistry& registry);
double main_volume(const ConfigRegistry& registry);
} // namespace detail

} // namespace vorezadi::config
