#include <atomic>
#include <cmath>
#include <cstdio>

#include "event_seams.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/mouse.hpp"
#include "gameinput/ui_hooks.hpp"
#include "recomp/game_status.hpp"

namespace gameinput {

namespace {

std::atomic<bool> config_open_requested{false};
std::atomic<bool> r4_toggle_requested{false};

// The enhanced-texture toggle: the sources holding it (one bit each) and the toggles not yet carried out.
struct VisualToggleButton {
    std::atomic<uint64_t> held_sources{0};
    std::atomic<uint64_t> pending_toggles{0};
};
VisualToggleButton visual_toggle_button;

detail::RelativeMouseCalls& installed_mouse_calls() {
    static detail::RelativeMouseCalls calls;
    return calls;
}

const char* or_unknown(const char* text) {
    return text != nullptr ? text : "unknown";
}

// One bit, or nothing usable.
bool single_bit(uint64_t bits) {
    return bits != 0 && (bits & (bits - 1)) == 0;
}

void press_toggle(uint64_t bit, const char* text) {
    uint64_t held = visual_toggle_button.held_sources.load();
    while (!visual_toggle_button.held_sources.compare_exchange_weak(held, held | bit)) {
    }
    if (held == 0) {
        const uint64_t pending = visual_toggle_button.pending_toggles.fetch_add(1) + 1;
        std::fprintf(stderr, "DWG_CONTROLLER Select request source=%s pending=%llu\n", or_unknown(text),
                     static_cast<unsigned long long>(pending));
    }
}

void release_toggle(uint64_t bit) {
    visual_toggle_button.held_sources.fetch_and(~bit);
}

void serve_menu_requests(UiHooks& hooks) {
    const bool open = config_open_requested.exchange(false);
    const bool toggle = r4_toggle_requested.exchange(false);
    if (!open && !toggle) {
        return;
    }
    if (game_input_disabled() && !hooks.is_config_top_input_context() && !hooks.is_launcher_top_input_context()) {
        return; // another context has the input
    }
    const bool shown = hooks.is_config_shown();
    if (toggle && !open && shown) {
        hooks.close_config();
        std::fprintf(stderr, "DWG_CONTROLLER R4 menu=closed\n");
    } else if (!shown) {
        hooks.open_config();
        std::fprintf(stderr, "DWG_CONTROLLER R4 menu=open\n");
    }
}

// At most one pending toggle per pass, and only once enhanced textures are ready.
void serve_visual_toggle(UiHooks& hooks) {
    if (!hooks.visual_enhancements_ready()) {
        return;
    }
    uint64_t pending = visual_toggle_button.pending_toggles.load();
    while (pending != 0 && !visual_toggle_button.pending_toggles.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending != 0) {
        hooks.toggle_visual_enhancements();
    }
}

void switch_relative_mouse(UiHooks& hooks, bool& reported_failure) {
    const detail::RelativeMouseCalls& sdl = detail::relative_mouse_calls();
    const double sensitivity = hooks.has_mouse_sensitivity_option() ? hooks.get_mouse_sensitivity() : 0.0;
    const bool wanted = hooks.has_mouse_sensitivity_option() && (sensitivity != 0.0 || std::isnan(sensitivity)) &&
                        !game_input_disabled() && dazaredovir::is_game_started() && sdl.keyboard_focus() != nullptr;
    if (wanted) {
        sdl.show_cursor(SDL_DISABLE);
    } else {
        sdl.show_cursor(hooks.get_cursor_visible() ? SDL_ENABLE : SDL_DISABLE);
    }
    if (wanted == (sdl.get_relative_mode() == SDL_TRUE)) {
        return;
    }
    clear_mouse_deltas();
    if (sdl.set_relative_mode(wanted ? SDL_TRUE : SDL_FALSE) == 0) {
        reported_failure = false;
        return;
    }
    if (!reported_failure) {
        std::fprintf(stderr, "Raw mouse capture failed: %s\n", SDL_GetError());
    }
    reported_failure = true;
}

} // namespace

namespace detail {

void set_relative_mouse_calls(const RelativeMouseCalls& calls) {
    RelativeMouseCalls& installed = installed_mouse_calls();
    const RelativeMouseCalls defaults;
    installed.keyboard_focus = calls.keyboard_focus != nullptr ? calls.keyboard_focus : defaults.keyboard_focus;
    installed.get_relative_mode =
        calls.get_relative_mode != nullptr ? calls.get_relative_mode : defaults.get_relative_mode;
    installed.set_relative_mode =
        calls.set_relative_mode != nullptr ? calls.set_relative_mode : defaults.set_relative_mode;
    installed.show_cursor = calls.show_cursor != nullptr ? calls.show_cursor : defaults.show_cursor;
}

const RelativeMouseCalls& relative_mouse_calls() {
    return installed_mouse_calls();
}

} // namespace detail

void request_config_open(const char* source) {
    config_open_requested = true;
    std::fprintf(stderr, "DWG_CONTROLLER settings request source=%s\n", or_unknown(source));
}

void request_r4_toggle(const char* source) {
    r4_toggle_requested = true;
    std::fprintf(stderr, "DWG_CONTROLLER R4 request source=%s\n", or_unknown(source));
}

void set_visual_enhancement_toggle_pressed(VisualToggleSource source, bool pressed, const char* text) {
    const auto bit = static_cast<uint64_t>(source);
    if (!single_bit(bit)) {
        return;
    }
    if (pressed) {
        press_toggle(bit, text);
    } else {
        release_toggle(bit);
    }
}

void pulse_visual_enhancement_toggle(VisualToggleSource source, const char* text) {
    const auto bit = static_cast<uint64_t>(source);
    if (!single_bit(bit)) {
        return;
    }
    press_toggle(bit, text);
    release_toggle(bit);
}

void handle_events() {
    static bool exited = false;
    static bool started = false;
    static bool reported_failure = false;

    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (exited) {
            break; // the event just polled is dropped
        }
        exited = sdl_event_filter(nullptr, &event, false);
    }
    const auto hooks = get_ui_hooks();
    serve_menu_requests(*hooks);
    serve_visual_toggle(*hooks);
    hooks->refresh_visual_enhancement_status();
    // The events of the pass in which a capture ended were kept from the UI; the next pass sees them.
    binding::stop_skipping_events();
    if (!started && dazaredovir::is_game_started()) {
        started = true;
        hooks->process_game_started();
    }
    switch_relative_mouse(*hooks, reported_failure);
}

} // namespace gameinput
