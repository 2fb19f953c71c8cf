#pragma once

#include "vorezadi/settings_ids.hpp"
#include "vorezadi/ui_context.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recomp::config {
class Config;
}

namespace vorezadi {
class Element;
}

// The settings configurations without their tabs: each builder makes a real configuration with the
// settings UI's own options, kept (in creation order) for the life of the registry, and `finalize`
// loads them all from their files, then the controls file. The page callbacks are kept for the tabs
// but never run: there is no settings modal to draw them. Used on the main thread during start-up.
namespace vorezadi::config {

// Draws a part of a settings page into the parent element.
using PageCallback = std::function<void(ContextId context, Element* parent)>;

class ConfigRegistry {
public:
    ConfigRegistry();
    ~ConfigRegistry();
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    // A configuration with this id, saved as "<id>.json". An id already taken throws std::logic_error.
    recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                              bool requires_confirmation, PageCallback first, PageCallback second);
    // "graphics", with apply confirmation: lighting_option, texture_option and hr_option.
    recomp::config::Config& create_graphics_tab(const std::string& title, PageCallback first, PageCallback second);
    // "general": the hidden debug_mode, the options the flags select, joystick_deadzone and
    // background_input_mode.
    recomp::config::Config& create_general_tab(GeneralTabOptions options, const std::string& title);
    // "sound": main_volume.
    recomp::config::Config& create_sound_tab(const std::string& title, PageCallback options);
    // The bindings page; it has no configuration of its own.
    void create_controls_tab(const std::string& title);
    bool has_controls_tab() const { return controls_tab_; }

    // Loads every configuration from its file in creation order (no migration), then "controls.json",
    // all from the registered configuration folder. A second call throws std::logic_error.
    void finalize();

    // Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
    recomp::config::Config& get_config(const std::string& id) const;

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;
    bool controls_tab_ = false;
    bool finalized_ = false;
};

} // namespace vorezadi::config
