#include "vorezadi/config_registry.hpp"

#include "dazaredovir/renderer.hpp"
#include "gameinput/controls_file.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include <stdexcept>
#include <utility>

namespace vorezadi::config {

struct ConfigRegistry::Entry {
    recomp::config::Config config;
    PageCallback first;
    PageCallback second;
};

ConfigRegistry::ConfigRegistry() = default;
ConfigRegistry::~ConfigRegistry() = default;

namespace {

void add_graphics_options(recomp::config::Config& config) {
    using dazaredovir::renderer::HUDRatioMode;
    using dazaredovir::renderer::TextureMode;
    // Only original lighting is offered while modern lighting's materials are reviewed.
    config.add_enum_option(graphics::options::lighting_option, "Modern Lighting",
                           "Original Nintendo 64 lighting. Modern lighting is temporarily disabled while materials "
                           "are reviewed.",
                           {{0u, "Original"}}, 0);
    // Off until enhanced textures are installed, which nothing here can tell.
    config.add_enum_option(graphics::options::texture_option, "Enhanced Textures",
                           "Enhanced textures are not installed. Generate them using Install enhanced textures below "
                           "or in the initial menu before enabling this option. Until then, the setting and its "
                           "shortcut are disabled; the game uses original textures.",
                           {{TextureMode::Off, "Off"}, {TextureMode::On, "On"}}, 0);
    config.add_enum_option(graphics::options::hr_option, "HUD Placement",
                           "Adjusts the placement of HUD elements to fit the selected aspect ratio. <recomp-color "
                           "primary>Expand</recomp-color> will use the aspect ratio of the game's output window.",
                           {{HUDRatioMode::Original, "Original"},
                            {HUDRatioMode::Clamp16x9, "Clamp16x9", "16:9"},
                            {HUDRatioMode::Expand, "Expand"}},
                           static_cast<uint32_t>(HUDRatioMode::Expand));
}

void add_general_options(recomp::config::Config& config, GeneralTabOptions flags) {
    namespace ids = general::options;
    config.add_bool_option(ids::debug_mode, "Debug Mode", "Enables debugging features.", false, true);
    if (flags.has_rumble_strength) {
        config.add_number_option(ids::rumble_strength, "Rumble Strength",
                                 "Controls the strength of rumble when using a controller that supports it. <b>Setting "
                                 "this to zero will disable rumble.</b>",
                                 0, 100, 1, 0, true, 25);
    }
    if (flags.has_gyro_sensitivity) {
        config.add_number_option(ids::gyro_sensitivity, "Gyro Sensitivity",
                                 "Controls the sensitivity of gyro aiming when using items in first person for "
                                 "controllers that support it.<b>Setting this to zero will disable gyro.</b><br /><br "
                                 "/><b>Note: To recalibrate controller gyro, set the controller down on a still, flat "
                                 "surface for 5 seconds.</b>",
                                 0, 100, 1, 0, true, 25);
    }
    if (flags.has_mouse_sensitivity) {
        config.add_number_option(ids::mouse_sensitivity_x, "Mouse Horizontal Sensitivity",
                                 "Horizontal multiplier for mouse aiming.", 0, 200, 5, 0, true, 100);
        config.add_number_option(ids::mouse_sensitivity_y, "Mouse Vertical Sensitivity",
                                 "Vertical multiplier for mouse aiming.", 0, 200, 5, 0, true, 100);
        config.add_number_option(ids::mouse_sensitivity, "Mouse Sensitivity",
                                 "Controls the sensitivity of mouse aiming when using items in first person. "
                                 "<b>Setting this to zero will disable mouse aiming.</b><br /><br /><b>Note: This "
                                 "option does not allow mouse buttons to activate items. Mouse aiming is intended to "
                                 "be used with inputs that are mapped to mouse movement, such as gyro on Steam "
                                 "Deck.</b>",
                                 0, 100, 1, 0, true, 100);
    }
    config.add_number_option(ids::joystick_deadzone, "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 0,
                             100, 1, 0, true, 5);
    config.add_enum_option(ids::background_input_mode, "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                           "affect keyboard input.</b>",
                           {{0u, "Off"}, {1u, "On"}}, 1);
}

} // namespace

recomp::config::Config& ConfigRegistry::create_config_tab(const std::string& title, const std::string& id,
                                                          bool requires_confirmation, PageCallback first,
                                                          PageCallback second) {
    for (const auto& entry : entries_) {
        if (entry->config.get_id() == id) {
            throw std::logic_error("Config with ID '" + id + "' already exists.");
        }
    }
    entries_.push_back(std::make_unique<Entry>(
        Entry{recomp::config::Config(title, id, requires_confirmation), std::move(first), std::move(second)}));
    return entries_.back()->config;
}

recomp::config::Config& ConfigRegistry::create_graphics_tab(const std::string& title, PageCallback first,
                                                            PageCallback second) {
    recomp::config::Config& config = create_config_tab(title, graphics::id, true, std::move(first), std::move(second));
    add_graphics_options(config);
    return config;
}

recomp::config::Config& ConfigRegistry::create_general_tab(GeneralTabOptions options, const std::string& title) {
    recomp::config::Config& config = create_config_tab(title, general::id, false, {}, {});
    add_general_options(config, options);
    return config;
}

recomp::config::Config& ConfigRegistry::create_sound_tab(const std::string& title, PageCallback options) {
    recomp::config::Config& config = create_config_tab(title, sound::id, false, {}, std::move(options));
    config.add_number_option(sound::options::main_volume, "Main Volume", "Controls the main volume of the game.", 0,
                             100, 1, 0, true, 100);
    return config;
}

void ConfigRegistry::create_controls_tab(const std::string&) { controls_tab_ = true; }

void ConfigRegistry::finalize() {
    if (finalized_) {
        throw std::logic_error("The settings configurations were already loaded.");
    }
    finalized_ = true;
    // A missing file leaves the defaults: that is a first start, not a fault.
    for (const auto& entry : entries_) {
        entry->config.load_config();
    }
    gameinput::profiles::load_controls_config(recomp::get_config_path() / "controls.json");
}

recomp::config::Config& ConfigRegistry::get_config(const std::string& id) const {
    for (const auto& entry : entries_) {
        if (entry->config.get_id() == id) {
            return entry->config;
        }
    }
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

} // namespace vorezadi::config
