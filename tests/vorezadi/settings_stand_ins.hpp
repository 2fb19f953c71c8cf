#pragma once

#include <vorezadi/links/general_options_link.hpp>
#include <vorezadi/links/graphics_settings_link.hpp>
#include <vorezadi/links/settings_modal_link.hpp>
#include <vorezadi/links/settings_tabs_link.hpp>
#include <vorezadi/links/sound_options_link.hpp>

#include <string>

// The settings UI's links for tests: every call does what the link's null does until a test
// overrides it. The test lends one with vorezadi::lend and takes it back with vorezadi::lend_null
// before it goes.
namespace vorezadi_test {

class SettingsModalStandIn : public vorezadi::SettingsModalLink {
public:
    void init_modal() override {}
    void deinit_modal() override {}
    void open() override {}
    void close() override {}
    vorezadi::ContextId config_context_id() override { return vorezadi::no_context; }
    void set_tab(const std::string&) override {}
    void set_tab_visible(const std::string&, bool) override {}
};

class GeneralOptionsStandIn : public vorezadi::GeneralOptionsLink {
public:
    bool background_input_mode_enabled() override { return defaults_.background_input_mode_enabled(); }
    bool debug_mode_enabled() override { return defaults_.debug_mode_enabled(); }
    double joystick_deadzone() override { return defaults_.joystick_deadzone(); }
    double gyro_sensitivity() override { return defaults_.gyro_sensitivity(); }
    double mouse_sensitivity() override { return defaults_.mouse_sensitivity(); }
    double mouse_sensitivity_x() override { return defaults_.mouse_sensitivity_x(); }
    double mouse_sensitivity_y() override { return defaults_.mouse_sensitivity_y(); }
    double rumble_strength() override { return defaults_.rumble_strength(); }
    bool has_rumble_strength_option() override { return defaults_.has_rumble_strength_option(); }
    bool has_gyro_sensitivity_option() override { return defaults_.has_gyro_sensitivity_option(); }
    bool has_mouse_sensitivity_option() override { return defaults_.has_mouse_sensitivity_option(); }

private:
    vorezadi::DefaultGeneralOptions defaults_;
};

class SoundOptionsStandIn : public vorezadi::SoundOptionsLink {
public:
    double main_volume() override { return vorezadi::DefaultSoundOptions{}.main_volume(); }
};

class GraphicsSettingsStandIn : public vorezadi::GraphicsSettingsLink {
public:
    void update_msaa_supported(bool) override {}
    void update_refresh_rate(uint32_t) override {}
    void report_texture_activation_failure(uint64_t, dazaredovir::renderer::TextureMode, const std::string&) override {}
    bool visual_enhancements_ready() override { return false; }
    void toggle_visual_enhancements() override {}
    void refresh_visual_enhancement_status() override {}
    void toggle_fullscreen() override {}
};

// Builds nothing: each builder throws as the null does.
class SettingsTabsStandIn : public vorezadi::SettingsTabsLink {
public:
    recomp::config::Config& create_graphics_tab(const std::string& title, const vorezadi::config::PageCallback& first,
                                                const vorezadi::config::PageCallback& second) override {
        return null_.create_graphics_tab(title, first, second);
    }
    recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                              bool requires_confirmation, const vorezadi::config::PageCallback& first,
                                              const vorezadi::config::PageCallback& second) override {
        return null_.create_config_tab(title, id, requires_confirmation, first, second);
    }
    recomp::config::Config& create_general_tab(vorezadi::config::GeneralTabOptions options,
                                               const std::string& title) override {
        return null_.create_general_tab(options, title);
    }
    void create_controls_tab(const std::string& title) override { null_.create_controls_tab(title); }
    recomp::config::Config& create_sound_tab(const std::string& title,
                                             const vorezadi::config::PageCallback& options) override {
        return null_.create_sound_tab(title, options);
    }
    void create_page_tab(const std::string& title, const std::string& id, const vorezadi::config::PageCallback& create,
                         bool hidden) override {
        null_.create_page_tab(title, id, create, hidden);
    }
    void finalize() override { null_.finalize(); }
    recomp::config::Config& get_config(const std::string& id) override { return null_.get_config(id); }

private:
    vorezadi::NoSettingsTabs null_;
};

} // namespace vorezadi_test
