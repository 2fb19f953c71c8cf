// The program's registry behind the free functions and the UI core's settings slots.

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/settings_slots.hpp"
#include "vorezadi/settings_tabs.hpp"

#include "recomp/config.hpp"

#include <utility>

namespace vorezadi::config {

ConfigRegistry& program_registry() {
    // Never destroyed: the configurations serve readers on other threads until the process ends.
    static ConfigRegistry* registry = new ConfigRegistry;
    return *registry;
}

void create_tab(const std::string& name, const std::string& id, PageCallback create, TabCanCloseCallback can_close,
                TabOnCloseCallback on_close) {
    program_registry().create_tab(name, id, std::move(create), std::move(can_close), std::move(on_close));
}

recomp::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation,
                                          PageCallback footer, PageCallback options) {
    return program_registry().create_config_tab(name, id, requires_confirmation, std::move(footer),
                                                std::move(options));
}

void set_tab_visible(const std::string& id, bool visible) { program_registry().set_tab_visible(id, visible); }
void set_tab(const std::string& id) { program_registry().set_tab(id); }
void finalize() { program_registry().finalize(); }
void init_modal() { program_registry().init_modal(); }
recomp::config::Config& get_config(const std::string& id) { return program_registry().get_config(id); }
void open() { program_registry().open(); }
void close() { program_registry().close(); }
TabbedModal* get_config_modal() { return program_registry().get_config_modal(); }
ContextId get_config_context_id() { return program_registry().get_config_context_id(); }

neighbours::SettingsUi settings_slots() { return settings_slots(program_registry()); }

neighbours::SettingsUi settings_slots(ConfigRegistry& registry) {
    ConfigRegistry* r = &registry;
    neighbours::SettingsUi slots;
    slots.init_modal = [r] { r->init_modal(); };
    slots.deinit_modal = [r] { r->forget_modal(); };
    slots.open = [r] { r->open(); };
    slots.close = [r] { r->close(); };
    // No modal, no context: the UI and the input layer ask before the UI is up and after it went.
    slots.get_config_context_id = [r] { return r->has_modal() ? r->get_config_context_id() : no_context; };
    slots.set_tab = [r](const std::string& id) { r->set_tab(id); };
    slots.general_get_background_input_mode_enabled = [r] { return detail::background_input_enabled(*r); };
    slots.general_get_debug_mode_enabled = [r] { return detail::general_bool(*r, general::options::debug_mode); };
    slots.get_main_volume = [r] { return detail::main_volume(*r); };

    const auto number_or = [r](const std::string& id, double absent) {
        return [r, id, absent] { return detail::general_has(*r, id) ? detail::general_number(*r, id) : absent; };
    };
    slots.general_get_joystick_deadzone = number_or(general::options::joystick_deadzone, 0.0);
    // Without the option the settings offer no gyro aiming.
    slots.general_get_gyro_sensitivity = number_or(general::options::gyro_sensitivity, 0.0);
    slots.general_get_mouse_sensitivity = number_or(general::options::mouse_sensitivity, 0.0);
    slots.general_get_mouse_sensitivity_x = number_or(general::options::mouse_sensitivity_x, 0.0);
    slots.general_get_mouse_sensitivity_y = number_or(general::options::mouse_sensitivity_y, 0.0);
    slots.general_get_rumble_strength = number_or(general::options::rumble_strength, 0.0);
    slots.general_has_rumble_strength_option = [r] { return detail::general_has(*r, general::options::rumble_strength); };
    slots.general_has_gyro_sensitivity_option = [r] {
        return detail::general_has(*r, general::options::gyro_sensitivity);
    };
    slots.general_has_mouse_sensitivity_option = [r] {
        return detail::general_has(*r, general::options::mouse_sensitivity);
    };

    GraphicsTab* graphics = &registry.graphics_tab();
    slots.graphics_update_msaa_supported = [graphics](bool supported) { graphics->update_msaa_supported(supported); };
    slots.graphics_update_refresh_rate = [graphics](uint32_t hz) { graphics->update_refresh_rate(hz); };
    slots.graphics_report_texture_activation_failure = [graphics](uint64_t generation,
                                                                  dazaredovir::renderer::TextureMode mode,
                                                                  const std::string& message) {
        graphics->report_texture_activation_failure(generation, mode, message);
    };
    slots.visual_enhancements_ready = [graphics] { return graphics->visual_enhancements_ready(); };
    slots.toggle_visual_enhancements = [graphics] { graphics->toggle_visual_enhancements(); };
    slots.refresh_visual_enhancement_status = [graphics] { graphics->refresh_visual_enhancement_status(); };
    slots.toggle_fullscreen = [graphics] { graphics->toggle_fullscreen(); };

    slots.create_graphics_tab = [r](const std::string& name, const PageCallback& footer,
                                    const PageCallback& options) -> recomp::config::Config& {
        return r->create_graphics_tab(name, footer, options);
    };
    slots.create_config_tab = [r](const std::string& name, const std::string& id, bool requires_confirmation,
                                  const PageCallback& footer, const PageCallback& options) -> recomp::config::Config& {
        return r->create_config_tab(name, id, requires_confirmation, footer, options);
    };
    slots.create_general_tab = [r](GeneralTabOptions options, const std::string& name) -> recomp::config::Config& {
        return r->create_general_tab(options, name);
    };
    slots.create_controls_tab = [r](const std::string& name) { r->create_controls_tab(name); };
    slots.create_sound_tab = [r](const std::string& name, const PageCallback& options) -> recomp::config::Config& {
        return r->create_sound_tab(name, options);
    };
    slots.create_page_tab = [r](const std::string& name, const std::string& id, const PageCallback& create,
                                bool hidden) {
        r->create_tab(name, id, create, {}, {});
        if (hidden) {
            r->set_tab_visible(id, false);
        }
    };
    slots.set_tab_visible = [r](const std::string& id, bool visible) {
        if (r->has_modal()) {
            r->set_tab_visible(id, visible);
            return;
        }
        for (const PendingTab& tab : r->get_pending_tabs()) {
            if (tab.id == id) {
                r->set_tab_visible(id, visible);
                return;
            }
        }
    };
    slots.finalize = [r] { r->finalize(); };
    slots.get_config = [r](const std::string& id) -> recomp::config::Config& { return r->get_config(id); };
    return slots;
}

} // namespace vorezadi::config
