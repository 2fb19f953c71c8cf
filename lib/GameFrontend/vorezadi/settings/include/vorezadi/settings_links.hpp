#pragma once

// The settings UI as the rest of the program reaches it: the UI core's settings links implemented
// on a registry (the program's by default), for the application to lend at start-up and for tests
// to lend on a registry of their own. The registry must outlive the links' use.

#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"

namespace vorezadi::config {

class ConfigRegistry;
class GraphicsTab;

// The registry's modal. Before the modal is built, and after the UI took it down, there is no
// context: the UI and the input layer ask then too.
class RegistryModal final : public SettingsModalLink {
public:
    explicit RegistryModal(ConfigRegistry& registry) : registry_(registry) {}
    void init_modal() override;
    void deinit_modal() override;
    void open() override;
    void close() override;
    ContextId config_context_id() override;
    void set_tab(const std::string& tab_id) override;
    void set_tab_visible(const std::string& tab_id, bool visible) override;

private:
    ConfigRegistry& registry_;
};

// The general tab's values. An option the tab does not offer answers as the input layer expects of
// a missing option: the has-questions false, the value 0.
class RegistryGeneralOptions final : public GeneralOptionsLink {
public:
    explicit RegistryGeneralOptions(ConfigRegistry& registry) : registry_(registry) {}
    bool background_input_mode_enabled() override;
    bool debug_mode_enabled() override;
    double joystick_deadzone() override;
    double gyro_sensitivity() override;
    double mouse_sensitivity() override;
    double mouse_sensitivity_x() override;
    double mouse_sensitivity_y() override;
    double rumble_strength() override;
    bool has_rumble_strength_option() override;
    bool has_gyro_sensitivity_option() override;
    bool has_mouse_sensitivity_option() override;

private:
    ConfigRegistry& registry_;
};

class RegistrySoundOptions final : public SoundOptionsLink {
public:
    explicit RegistrySoundOptions(ConfigRegistry& registry) : registry_(registry) {}
    double main_volume() override;

private:
    ConfigRegistry& registry_;
};

// The registry's graphics tab.
class RegistryGraphics final : public GraphicsSettingsLink {
public:
    explicit RegistryGraphics(ConfigRegistry& registry);
    void update_msaa_supported(bool sample_positions_supported) override;
    void update_refresh_rate(uint32_t refresh_rate) override;
    void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                           const std::string& message) override;
    bool visual_enhancements_ready() override;
    void toggle_visual_enhancements() override;
    void refresh_visual_enhancement_status() override;
    void toggle_fullscreen() override;

private:
    GraphicsTab& graphics_;
};

class RegistryTabs final : public SettingsTabsLink {
public:
    explicit RegistryTabs(ConfigRegistry& registry) : registry_(registry) {}
    recomp::config::Config& create_graphics_tab(const std::string& title, const PageCallback& first,
                                                const PageCallback& second) override;
    recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                              bool requires_confirmation, const PageCallback& first,
                                              const PageCallback& second) override;
    recomp::config::Config& create_general_tab(GeneralTabOptions options, const std::string& title) override;
    void create_controls_tab(const std::string& title) override;
    recomp::config::Config& create_sound_tab(const std::string& title, const PageCallback& options) override;
    void create_page_tab(const std::string& title, const std::string& id, const PageCallback& create,
                         bool hidden) override;
    void finalize() override;
    recomp::config::Config& get_config(const std::string& id) override;

private:
    ConfigRegistry& registry_;
};

// Every settings link on one registry, lent together (tests; the program lends its own one by one).
struct RegistryLinks {
    explicit RegistryLinks(ConfigRegistry& registry);
    RegistryModal modal;
    RegistryGeneralOptions general;
    RegistrySoundOptions sound;
    RegistryGraphics graphics;
    RegistryTabs tabs;

    void lend();
    // Puts the five nulls back.
    static void lend_nulls();
};

} // namespace vorezadi::config
