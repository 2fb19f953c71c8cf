#pragma once

#include <string>

// The names the settings configurations are known by: configuration ids (also their file names,
// "<id>.json", and the ids of their tabs), default tab titles and the option ids other subsystems read.
namespace vorezadi::config {

namespace general {
inline const std::string id = "general";
inline const std::string tab_name = "General";
namespace options {
inline const std::string debug_mode = "debug_mode";
inline const std::string rumble_strength = "rumble_strength";
inline const std::string gyro_sensitivity = "gyro_sensitivity";
inline const std::string mouse_sensitivity = "mouse_sensitivity";
inline const std::string mouse_sensitivity_x = "mouse_sensitivity_x";
inline const std::string mouse_sensitivity_y = "mouse_sensitivity_y";
inline const std::string joystick_deadzone = "joystick_deadzone";
inline const std::string background_input_mode = "background_input_mode";
} // namespace options
} // namespace general

namespace graphics {
inline const std::string id = "graphics";
inline const std::string tab_name = "Graphics";
namespace options {
inline const std::string res_option = "res_option";
inline const std::string ds_option = "ds_option";
inline const std::string wm_option = "wm_option";
inline const std::string api_option = "api_option";
inline const std::string ar_option = "ar_option";
inline const std::string msaa_option = "msaa_option";
inline const std::string rr_option = "rr_option";
inline const std::string rr_manual_value = "rr_manual_value";
inline const std::string hpfb_option = "hpfb_option";
inline const std::string lighting_option = "lighting_option";
inline const std::string texture_option = "texture_option";
// The HUD placement, a dazaredovir::renderer::HUDRatioMode.
inline const std::string hr_option = "hr_option";
inline const std::string developer_mode = "developer_mode";
} // namespace options
} // namespace graphics

namespace controls {
inline const std::string id = "controls";
inline const std::string tab_name = "Controls";
} // namespace controls

// The mods tab: the mod menu's page, selected by the launcher's Mods entry. The mods UI registers
// it, hidden while no mod game id is stored.
namespace mods {
inline const std::string id = "mods";
inline const std::string tab_name = "Mods";
} // namespace mods

namespace sound {
inline const std::string id = "sound";
inline const std::string tab_name = "Sound";
namespace options {
inline const std::string main_volume = "main_volume";
} // namespace options
} // namespace sound

// Which optional options the general configuration carries.
struct GeneralTabOptions {
    bool has_rumble_strength = false;
    bool has_gyro_sensitivity = false;
    // mouse_sensitivity_x, mouse_sensitivity_y and mouse_sensitivity.
    bool has_mouse_sensitivity = false;
};

} // namespace vorezadi::config
