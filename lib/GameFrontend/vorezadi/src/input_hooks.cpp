#include "vorezadi/input_hooks.hpp"

#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_events.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace vorezadi {

bool InputHooks::is_context_capturing_input() { return vorezadi::is_context_capturing_input(); }

void InputHooks::queue_event(const SDL_Event& event) { vorezadi::queue_event(event); }

namespace {
std::mutex quit_opener_mutex; // a leaf: held only to copy the opener
std::function<void()> quit_opener; // guarded by quit_opener_mutex
} // namespace

void set_quit_prompt_opener(std::function<void()> opener) {
    std::lock_guard lock(quit_opener_mutex);
    quit_opener = std::move(opener);
}

void InputHooks::open_quit_game_prompt() {
    std::function<void()> opener;
    {
        std::lock_guard lock(quit_opener_mutex);
        opener = quit_opener;
    }
    if (!opener) {
        std::fprintf(stderr, "[ERROR] A quit was requested before the UI's prompt was built\n");
        return;
    }
    opener();
}

namespace {
std::mutex modal_closer_mutex;     // a leaf: held only to copy the closer
std::function<void()> modal_closer; // guarded by modal_closer_mutex
} // namespace

void set_assign_players_modal_closer(std::function<void()> closer) {
    std::lock_guard lock(modal_closer_mutex);
    modal_closer = std::move(closer);
}

void InputHooks::close_assign_players_modal() {
    std::function<void()> closer;
    {
        std::lock_guard lock(modal_closer_mutex);
        closer = modal_closer;
    }
    if (closer) {
        closer();
    }
}

namespace {
std::atomic<uint64_t> controls_page_update_requests{0};
} // namespace

void request_controls_page_update() { controls_page_update_requests.fetch_add(1, std::memory_order_relaxed); }

uint64_t get_controls_page_update_requests() {
    return controls_page_update_requests.load(std::memory_order_relaxed);
}

void InputHooks::update_controls_page() { request_controls_page_update(); }

void InputHooks::process_game_started() { linked<ModsUiLink>().process_game_started(); }

bool InputHooks::is_config_shown() { return is_context_shown(linked<SettingsModalLink>().config_context_id()); }

bool InputHooks::is_config_top_input_context() {
    const ContextId settings = linked<SettingsModalLink>().config_context_id();
    return settings != no_context && is_top_input_context(settings);
}

void InputHooks::open_config() {
    if (linked<SettingsModalLink>().config_context_id() != no_context) {
        linked<SettingsModalLink>().open();
    }
}

void InputHooks::close_config() {
    if (linked<SettingsModalLink>().config_context_id() != no_context) {
        linked<SettingsModalLink>().close();
    }
}

double InputHooks::get_joystick_deadzone() { return linked<GeneralOptionsLink>().joystick_deadzone(); }
double InputHooks::get_gyro_sensitivity() { return linked<GeneralOptionsLink>().gyro_sensitivity(); }
double InputHooks::get_mouse_sensitivity() { return linked<GeneralOptionsLink>().mouse_sensitivity(); }
double InputHooks::get_mouse_sensitivity_x() { return linked<GeneralOptionsLink>().mouse_sensitivity_x(); }
double InputHooks::get_mouse_sensitivity_y() { return linked<GeneralOptionsLink>().mouse_sensitivity_y(); }
double InputHooks::get_rumble_strength() { return linked<GeneralOptionsLink>().rumble_strength(); }
bool InputHooks::has_rumble_strength_option() { return linked<GeneralOptionsLink>().has_rumble_strength_option(); }
bool InputHooks::has_mouse_sensitivity_option() {
    return linked<GeneralOptionsLink>().has_mouse_sensitivity_option();
}

bool InputHooks::visual_enhancements_ready() { return linked<GraphicsSettingsLink>().visual_enhancements_ready(); }
void InputHooks::toggle_visual_enhancements() { linked<GraphicsSettingsLink>().toggle_visual_enhancements(); }
void InputHooks::refresh_visual_enhancement_status() {
    linked<GraphicsSettingsLink>().refresh_visual_enhancement_status();
}
void InputHooks::toggle_fullscreen() { linked<GraphicsSettingsLink>().toggle_fullscreen(); }

} // namespace vorezadi
