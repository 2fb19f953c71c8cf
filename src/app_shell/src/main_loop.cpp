#include "app_shell/gfx_callbacks.hpp"

#include "app_shell/deck_grips.hpp"
#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/save_state_notice.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/window_loss.hpp"

#include "dazaredovir/renderer.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"

#include <SDL.h>

#include <cstdio>
#include <utility>

namespace dwg::app {

namespace {

constexpr std::uint32_t manual_slot = 0;
constexpr std::int32_t player0 = 0;

MainLoopCalls main_loop_calls;

std::chrono::steady_clock::time_point now() {
    return main_loop_calls.now ? main_loop_calls.now() : std::chrono::steady_clock::now();
}

// A one-shot press of either device of player 0.
bool take_press(gameinput::GameInput input) {
    return gameinput::take_binding_press(input, gameinput::InputDevice::None, player0);
}

void serve_visual_toggle_binding() {
    if (take_press(gameinput::GameInput::TOGGLE_VISUALS) && !gameinput::binding::is_binding() &&
        !gameinput::game_input_disabled()) {
        gameinput::pulse_visual_enhancement_toggle(gameinput::VisualToggleSource::Binding, "binding");
    }
}

// Both presses are taken on every pass, so a press made while they cannot act is dropped rather
// than served later. A restore wins over a save of the same pass.
void serve_save_state_shortcuts() {
    const bool save = take_press(gameinput::GameInput::SAVE_STATE);
    const bool restore = take_press(gameinput::GameInput::RESTORE_STATE);
    if (gameinput::game_input_disabled() || !dazaredovir::is_game_started()) {
        return;
    }
    SaveStatesLink& save_states = linked<SaveStatesLink>();
    if (restore) {
        save_states.restore(manual_slot);
    } else if (save) {
        save_states.save(manual_slot);
    }
}

// Width over height of the window, unless the aspect-ratio option is Original or the window has no
// area: then the console's 4:3.
float output_aspect_ratio() {
    int width = 0;
    int height = 0;
    if (window != nullptr) {
        SDL_GetWindowSize(window, &width, &height);
    }
    const auto option = dazaredovir::renderer::get_graphics_config().ar_option;
    if (option != dazaredovir::renderer::AspectRatio::Original && width >= 1 && height >= 1) {
        return static_cast<float>(width) / static_cast<float>(height);
    }
    return 4.0f / 3.0f;
}

// One toggle per pass, once the game runs and enhanced textures can be toggled.
void serve_diagnostic_visual_toggle() {
    if (diagnostic_visual_toggle_count == 0 || !dazaredovir::is_game_initialized() ||
        !vorezadi::linked<vorezadi::GraphicsSettingsLink>().visual_enhancements_ready()) {
        return;
    }
    --diagnostic_visual_toggle_count;
    gameinput::pulse_visual_enhancement_toggle(gameinput::VisualToggleSource::Diagnostic, "diagnostic");
    gameinput::handle_events();
}

void serve_diagnostic_config_tab() {
    if (diagnostic_config_tab.empty() || !dazaredovir::is_game_initialized()) {
        return;
    }
    vorezadi::linked<vorezadi::SettingsModalLink>().set_tab(diagnostic_config_tab);
    diagnostic_config_tab.clear();
    gameinput::request_r4_toggle("diagnostic");
    gameinput::handle_events();
}

// A destroyed window ends the program, in a game too: there is nothing left to show it or a
// prompt on.
void serve_window_loss() {
    static bool served = false;
    if (served || !window_lost()) {
        return;
    }
    served = true;
    std::fprintf(stderr, "The game window was destroyed: quitting\n");
    dazaredovir::quit();
}

} // namespace

void install_main_loop_calls(MainLoopCalls calls) {
    main_loop_calls = std::move(calls);
}

void update_gfx(void*) {
    gameinput::handle_events();
    serve_window_loss();
    if (gameinput::game_input_disabled() || SDL_GetKeyboardFocus() == nullptr) {
        linked<AimControlsLink>().clear_mouse_aim();
    }
    deck_grips::poll(deck_grips::apply_deck_snapshot);
    serve_visual_toggle_binding();
    serve_save_state_shortcuts();
    serve_save_state_notice(now());
    linked<EnhancedViewLink>().set_output_aspect_ratio(output_aspect_ratio());
    serve_diagnostic_visual_toggle();
    serve_diagnostic_config_tab();
}

} // namespace dwg::app
