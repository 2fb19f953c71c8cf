// The event phase: every queued SDL event becomes engine input, event type by event type.

#include "vorezadi/ui_input.hpp"

#include "vorezadi/document.hpp"
#include "vorezadi/dropped_files.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/menu_action_mapping.hpp"
#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/ui_events.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <gameinput/controllers.hpp>
#include <gameinput/events.hpp>
#include <recomp/game_status.hpp>
#include <uikit/context.hpp>
#include <uikit/document.hpp>

#include <array>
#include <list>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace vorezadi {

namespace {

using namespace std::chrono_literals;
using gameinput::InputType;

constexpr auto first_repeat_delay = 500ms;
constexpr auto repeat_interval = 50ms;
// The stick presses past the first and lets go below the second, so a resting stick never chatters.
constexpr float stick_press_threshold = 0.5f;
constexpr float stick_release_threshold = 0.15f;
// Pixels the pointer must travel, out of mouse mode, before motion counts as using the mouse.
constexpr float mouse_mode_distance = 100.0f;
// Menu-input codes: the tag in the high half, the game input * 4 + controller * 2 + pressed below.
constexpr int64_t menu_input_codes = 176;

std::atomic<SteadyNow> input_clock{nullptr};

std::chrono::steady_clock::time_point now() {
    const SteadyNow replaced = input_clock.load();
    return replaced != nullptr ? replaced() : std::chrono::steady_clock::now();
}

// One held key of one source: an SDL scancode for the keyboard (bit 63 clear), or bit 63, the
// controller's joystick instance id in bits 32..62 and the button in the low half.
struct Edge {
    uint32_t key = 0; // 0: the entry is free
    uint64_t source = 0;
};

uint64_t controller_button_source(const SDL_ControllerButtonEvent& event) {
    return (uint64_t{1} << 63) | ((static_cast<uint64_t>(static_cast<uint32_t>(event.which)) & 0x7fffffffu) << 32) |
           event.button;
}

// Kept between frames; present thread only.
struct Routing {
    std::array<Edge, 32> discrete_edges{};
    int32_t latest_controller_key_pressed = 0; // the SDL keycode being repeated; 0 for none
    std::chrono::steady_clock::time_point next_repeat_time{};

    // Records a press of `key` from `source`; true when some source held the key already. A press
    // that finds no free entry is not recorded.
    bool press(uint32_t key, uint64_t source) {
        bool held = false;
        bool recorded = false;
        Edge* free = nullptr;
        for (Edge& edge : discrete_edges) {
            if (edge.key == key) {
                held = true;
                recorded = recorded || edge.source == source;
            } else if (edge.key == 0 && free == nullptr) {
                free = &edge;
            }
        }
        if (!recorded && free != nullptr) {
            *free = {key, source};
        }
        return held;
    }
    void release(uint32_t key, uint64_t source) {
        for (Edge& edge : discrete_edges) {
            if (edge.key == key && edge.source == source) {
                edge = {};
                return;
            }
        }
    }
    void start_repeat(int32_t keycode) {
        latest_controller_key_pressed = keycode;
        next_repeat_time = now() + first_repeat_delay;
    }
    void stop_repeat_of(int32_t keycode) {
        if (keycode != 0 && latest_controller_key_pressed == keycode) {
            latest_controller_key_pressed = 0;
        }
    }
};

Routing routing;

// The background input option as the hint last took it; present thread only.
struct BackgroundMode {
    bool applied = false;
    bool enabled = false;
};
BackgroundMode background_mode;

bool is_arrow(uikit::KeyIdentifier key) { return key >= uikit::key_left && key <= uikit::key_down; }

const menu_action_mapping::key_map* menu_row_of(gameinput::GameInput input) {
    for (const auto& [key, row] : menu_action_mapping::rml_key_to_action) {
        if (row.input == input) {
            return &row;
        }
    }
    return nullptr;
}

// What one frame's events showed of the user.
struct Activity {
    bool mouse_input = false;
    bool controller_input = false;
    bool keyboard_input = false;
    bool non_mouse_input = false;
};

class EventPhase {
public:
    EventPhase(UIState& state) : state_(state), all_disabled_(gameinput::all_input_disabled()) {}

    void handle(const SDL_Event& event) {
        event_ = &event;
        capturing_ = is_context_capturing_input();
        capturing_mouse_ = is_context_capturing_mouse();
        switch (event.type) {
        case SDL_KEYDOWN: key_down(event.key); break;
        case SDL_KEYUP: key_up(event.key); break;
        case SDL_MOUSEMOTION: mouse_motion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse_button(event.button); break;
        case SDL_MOUSEWHEEL: mouse_wheel(event.wheel); break;
        case SDL_CONTROLLERAXISMOTION: axis_motion(event.caxis); break;
        case SDL_CONTROLLERBUTTONDOWN: button_down(event.cbutton); break;
        case SDL_CONTROLLERBUTTONUP: button_up(event.cbutton); break;
        case SDL_USEREVENT: user_event(event.user); break;
        default:
            if (!all_disabled_) {
                deliver(false);
            }
            break;
        }
    }

    const Activity& activity() const { return activity_; }

private:
    void deliver(bool reserved) {
        if (!reserved && capturing_) {
            state_.input_adapter().process_event(*event_);
        }
    }
    void deliver_mouse(bool reserved) {
        if (!reserved && capturing_mouse_) {
            state_.input_adapter().process_event(*event_);
        }
    }
    void press_key(uikit::KeyIdentifier key) { state_.context().process_key_down(key, 0); }
    void non_mouse(bool& device) {
        device = true;
        activity_.non_mouse_input = true;
    }

    void user_event(const SDL_UserEvent& user) {
        const int64_t menu_code = int64_t{user.code} - int64_t{gameinput::menu_input_tag} * 65536;
        if (menu_code >= 0 && menu_code < menu_input_codes) {
            menu_input(menu_code);
            return;
        }
        if (all_disabled_) {
            return;
        }
        // The stick's held state as the input layer reports it.
        if (user.code == 0) {
            state_.stick_x_held = true;
        } else if (user.code == 1) {
            state_.stick_y_held = true;
        }
        deliver(false);
    }

    // A menu action the input layer resolved from the player's bindings; never delivered raw.
    void menu_input(int64_t menu_code) {
        const auto input = static_cast<gameinput::GameInput>(menu_code / 4);
        const menu_action_mapping::key_map* row = menu_row_of(input);
        if (row == nullptr) {
            return;
        }
        const bool pressed = (menu_code & 1) != 0;
        if (!pressed) {
            // Releases pass even while input is disabled, so no key stays down in the engine.
            state_.context().process_key_up(row->rml_key, 0);
            routing.stop_repeat_of(row->sdl_keycode);
            return;
        }
        if (all_disabled_) {
            return;
        }
        ((menu_code & 2) != 0 ? activity_.controller_input : activity_.keyboard_input) = true;
        const bool toggle = input == gameinput::GameInput::TOGGLE_MENU;
        SettingsModalLink& settings = linked<SettingsModalLink>();
        if (toggle && !is_context_shown(settings.config_context_id()) && dazaredovir::is_game_started()) {
            settings.open();
            activity_.non_mouse_input = true;
            return;
        }
        if (capturing_) {
            press_key(row->rml_key);
            if (!toggle) {
                routing.start_repeat(row->sdl_keycode);
            }
        }
        activity_.non_mouse_input = true;
    }

    bool key_reserved(const SDL_KeyboardEvent& key, uikit::KeyIdentifier rml_key) const {
        return menu_action_mapping::menu_action_from_rml_key(rml_key) != MenuAction::None ||
               menu_atom_reserved({InputType::Key, static_cast<int32_t>(key.keysym.scancode)});
    }

    void key_down(const SDL_KeyboardEvent& key) {
        const uikit::KeyIdentifier rml_key = convert_sdl_to_rml(key.keysym.sym);
        const bool reserved = key_reserved(key, rml_key);
        const bool menu_key = menu_action_mapping::menu_action_from_rml_key(rml_key) != MenuAction::None;
        bool held = false;
        // SDL's own key repeats are not edges: they pass as they come.
        if ((is_arrow(rml_key) || menu_key) && key.repeat == 0 && rml_key != uikit::key_unknown) {
            held = routing.press(rml_key, key.keysym.scancode);
        }
        if (all_disabled_) {
            return;
        }
        const bool escape = key.keysym.scancode == SDL_SCANCODE_ESCAPE;
        if (held && capturing_) {
            // Another source holds the key: this press is swallowed.
            if (!escape) {
                non_mouse(activity_.keyboard_input);
            }
            return;
        }
        // Escape's menu meaning arrives as the toggle menu input, which counts as activity there.
        if (!escape) {
            non_mouse(activity_.keyboard_input);
        }
        if (key.keysym.scancode == SDL_SCANCODE_F8 && linked<GeneralOptionsLink>().debug_mode_enabled()) {
            uikit::set_debugger_visible(state_.context(), !uikit::is_debugger_visible(state_.context()));
        }
        deliver(reserved);
    }

    void key_up(const SDL_KeyboardEvent& key) {
        const uikit::KeyIdentifier rml_key = convert_sdl_to_rml(key.keysym.sym);
        const bool reserved = key_reserved(key, rml_key);
        if (rml_key != uikit::key_unknown) {
            routing.release(rml_key, key.keysym.scancode);
        }
        if (all_disabled_) {
            return;
        }
        deliver(reserved);
    }

    void mouse_motion(const SDL_MouseMotionEvent& motion) {
        if (all_disabled_) {
            return;
        }
        const float dx = static_cast<float>(motion.x - state_.last_mouse_position.x);
        const float dy = static_cast<float>(motion.y - state_.last_mouse_position.y);
        if (!state_.mouse_active && std::hypot(dx, dy) < mouse_mode_distance) {
            deliver(false);
            return;
        }
        state_.last_mouse_position = {motion.x, motion.y};
        // Right after controller input, a nudged mouse does not take the UI over.
        if (state_.cont_active) {
            deliver(false);
            return;
        }
        activity_.mouse_input = true;
        deliver_mouse(false);
    }

    void mouse_button(const SDL_MouseButtonEvent& button) {
        const bool reserved = menu_atom_reserved({InputType::MouseButton, button.button});
        if (all_disabled_) {
            return;
        }
        if (button.type == SDL_MOUSEBUTTONDOWN) {
            activity_.mouse_input = true;
        }
        deliver_mouse(reserved);
    }

    void mouse_wheel(const SDL_MouseWheelEvent& wheel) {
        bool reserved = false;
        if (wheel.y != 0) {
            const bool flipped = wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
            const int32_t direction = (wheel.y > 0) != flipped ? 1 : -1;
            reserved = menu_atom_reserved({InputType::MouseWheel, direction});
        }
        if (all_disabled_) {
            return;
        }
        deliver_mouse(reserved);
    }

    void axis_motion(const SDL_ControllerAxisEvent& axis) {
        if (all_disabled_) {
            return;
        }
        const int32_t id = axis.axis + 1;
        if (menu_atom_reserved({InputType::ControllerAxis, id}) || menu_atom_reserved({InputType::ControllerAxis, -id}) ||
            (axis.axis != SDL_CONTROLLER_AXIS_LEFTX && axis.axis != SDL_CONTROLLER_AXIS_LEFTY)) {
            deliver(false);
            return;
        }
        const float value = static_cast<float>(axis.value) / 32768.0f;
        const bool x_axis = axis.axis == SDL_CONTROLLER_AXIS_LEFTX;
        bool& held = x_axis ? state_.stick_x_held : state_.stick_y_held;
        if (std::fabs(value) > stick_press_threshold) {
            if (!held) {
                held = true;
                non_mouse(activity_.controller_input);
                if (!capturing_) {
                    return;
                }
                const int keycode = cont_axis_to_key(axis, value);
                press_key(convert_sdl_to_rml(keycode));
                routing.start_repeat(keycode);
            } else {
                non_mouse(activity_.controller_input);
            }
        } else if (held && std::fabs(value) < stick_release_threshold) {
            held = false;
            // Either direction of this axis: the stick may have crossed the middle in one event.
            routing.stop_repeat_of(x_axis ? SDLK_LEFT : SDLK_UP);
            routing.stop_repeat_of(x_axis ? SDLK_RIGHT : SDLK_DOWN);
        }
        deliver(false);
    }

    void button_down(const SDL_ControllerButtonEvent& button) {
        const int keycode = cont_button_to_key(button);
        const uikit::KeyIdentifier rml_key = convert_sdl_to_rml(keycode);
        bool held = false;
        if (keycode != 0 && rml_key != uikit::key_unknown) {
            held = routing.press(rml_key, controller_button_source(button));
        }
        if (all_disabled_) {
            return;
        }
        if (keycode != 0 && capturing_ && !held) {
            press_key(rml_key);
            routing.start_repeat(keycode);
        }
        non_mouse(activity_.controller_input);
        deliver(false);
    }

    void button_up(const SDL_ControllerButtonEvent& button) {
        const int keycode = cont_button_to_key(button);
        const uikit::KeyIdentifier rml_key = convert_sdl_to_rml(keycode);
        if (rml_key != uikit::key_unknown) {
            routing.release(rml_key, controller_button_source(button));
        }
        routing.stop_repeat_of(keycode);
        if (all_disabled_) {
            return;
        }
        deliver(false);
    }

    UIState& state_;
    const bool all_disabled_;
    const SDL_Event* event_ = nullptr;
    bool capturing_ = false;
    bool capturing_mouse_ = false;
    Activity activity_;
};

// The document's focus leaf loses focus (to the document).
void blur_focus_of(UIState& state, uikit::Document* document) {
    uikit::Element* focused = uikit::focused_element(state.context());
    if (focused != nullptr && focused->owner_document() == document) {
        uikit::blur(*focused);
    }
}

const ShownContext* topmost_mouse_capturing_entry(const UIState& state) {
    const ContextId top = state.topmost_mouse_capturing_context();
    for (auto it = state.shown_contexts.rbegin(); it != state.shown_contexts.rend(); ++it) {
        if (it->context == top) {
            return &*it;
        }
    }
    return nullptr;
}

// Leaving mouse mode puts focus on the element last hovered, else the document's autofocus
// element; entering it drops focus, so no focus ring shows under the pointer.
void repair_focus(UIState& state, const Activity& activity) {
    const ShownContext* top = topmost_mouse_capturing_entry(state);
    if (top == nullptr || top->document == nullptr) {
        return;
    }
    if (activity.non_mouse_input) {
        const ContextId id = top->context;
        id.open();
        Element* focused = id.get_focused_element();
        if (focused == nullptr || focused->is_focusable() != 1) {
            Element* hovered = id.get_root_element()->get_last_hovered_element();
            if (hovered != nullptr && hovered->is_focusable() == 1) {
                hovered->focus();
            } else if (uikit::Element* autofocus = find_autofocus_element(top->document)) {
                uikit::focus(*autofocus);
            }
        }
        id.close();
    } else if (!state.cont_active && state.mouse_active && state.mouse_active_changed) {
        blur_focus_of(state, top->document);
    }
}

} // namespace

uikit::Element* find_autofocus_element(uikit::Element* start) {
    if (start == nullptr) {
        return nullptr;
    }
    if (start->has_attribute("autofocus")) {
        return start;
    }
    uikit::Element* first = nullptr;
    for (uikit::Element* at = uikit::FindNextTabElement(*start, true); at != nullptr;
         at = uikit::FindNextTabElement(*at, true)) {
        if (at == first) {
            return first;
        }
        if (first == nullptr) {
            first = at;
        }
        if (at->has_attribute("autofocus")) {
            return at;
        }
    }
    return nullptr;
}

int process_ui_events(UIState& state) {
    EventPhase phase(state);
    SDL_Event event;
    int taken = 0;
    while (try_deque_event(event)) {
        phase.handle(event);
        ++taken;
    }
    // At most one repeat per frame; a late frame does not make up the ones it missed.
    if (routing.latest_controller_key_pressed != 0 && now() >= routing.next_repeat_time) {
        state.context().process_key_down(convert_sdl_to_rml(routing.latest_controller_key_pressed), 0);
        routing.next_repeat_time += repeat_interval;
    }
    const Activity& activity = phase.activity();
    if (activity.mouse_input || activity.controller_input || activity.keyboard_input) {
        state.cont_active = activity.controller_input;
    }
    state.update_primary_input(activity.mouse_input, activity.non_mouse_input);
    repair_focus(state, activity);
    return taken;
}

bool controller_repeat_held() { return routing.latest_controller_key_pressed != 0; }

void forget_input_routing() {
    routing = Routing{};
    background_mode = BackgroundMode{};
}

void activate_mouse() {
    UiStateLock lock;
    UIState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    state->update_primary_input(true, false);
    if (!state->cont_active && state->mouse_active && state->mouse_active_changed) {
        if (const ShownContext* top = topmost_mouse_capturing_entry(*state)) {
            blur_focus_of(*state, top->document);
        }
    }
}

// The callers run under ui_state_mutex already (widget code inside the frame or the UI's set-up),
// often with a context open, where taking the lock again is not allowed to wait.
bool get_cont_active() {
    const UIState* state = get_ui_state();
    return state != nullptr && state->cont_active;
}

void set_cont_active(bool active) {
    if (UIState* state = get_ui_state()) {
        state->cont_active = active;
    }
}

void apply_background_input_mode() {
    const bool enabled = linked<GeneralOptionsLink>().background_input_mode_enabled();
    if (!background_mode.applied || enabled != background_mode.enabled) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, enabled ? "1" : "0");
    }
    background_mode = {true, enabled};
}

void set_input_clock(SteadyNow source) { input_clock.store(source); }

void RoutingInputHooks::activate_mouse() { vorezadi::activate_mouse(); }

void RoutingInputHooks::drop_files(const std::vector<std::filesystem::path>& files) {
    vorezadi::drop_files(std::list<std::filesystem::path>(files.begin(), files.end()));
}

bool RoutingInputHooks::get_cursor_visible() { return vorezadi::get_cursor_visible(); }

} // namespace vorezadi
