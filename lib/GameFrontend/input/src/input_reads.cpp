#include <algorithm>
#include <cmath>

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

constexpr int max_button = 20;
constexpr int return_scancode = 40;
constexpr uint32_t alt_mods = KMOD_ALT; // 0x300: either Alt key

bool is_right_stick_axis(const InputField& field) {
    const int32_t id = field.input_id;
    return field.input_type == InputType::ControllerAxis && (id == 3 || id == 4 || id == -3 || id == -4);
}

bool button_overlaid(const InputState& state, int32_t instance, int button) {
    return state.overlay_mask != 0 && instance >= 0 && instance == state.overlay_target &&
           ((state.overlay_mask >> button) & 1u);
}

bool claimed(const InputChordState& chord_state, InputAtom atom) {
    return chord_state.press(atom).claim >= 2;
}

const ControllerState* entry_of(const InputState& state, int32_t instance) {
    auto entry = state.controllers.find(instance);
    return entry == state.controllers.end() ? nullptr : &entry->second;
}

// One controller's button as the reads see it: the overlay's when it feeds the button, else SDL's.
bool raw_button(const InputState& state, SDL_GameController* controller, int32_t instance, int button) {
    if (button_overlaid(state, instance, button)) {
        return (state.overlay_pressed >> button) & 1u;
    }
    return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0;
}

bool controller_button_state(int player, int button) {
    if (button < 0 || button > max_button) {
        return false;
    }
    const InputAtom atom{InputType::ControllerButton, button};
    detail::ControllerLock sdl_lock;
    return detail::with_input_state([&](const InputState& state) {
        if (players::is_single_player_mode()) {
            bool held = false;
            bool target_among = false;
            for (SDL_GameController* controller : state.polled_controllers) {
                const int32_t instance = detail::instance_of(state, controller);
                const ControllerState* entry = entry_of(state, instance);
                const bool suppressed = entry != nullptr && claimed(entry->chord_state, atom);
                held = held || (raw_button(state, controller, instance, button) && !suppressed);
                target_among = target_among || (state.overlay_mask != 0 && instance == state.overlay_target);
            }
            // The overlay without its controller acts as an extra pad.
            const uint32_t bit = 1u << button;
            if (!target_among && (state.overlay_mask & bit) && (state.overlay_pressed & bit) &&
                !claimed(state.overlay_chord_state, atom)) {
                held = true;
            }
            return held;
        }
        SDL_GameController* const controller = detail::committed_controller(player);
        if (controller == nullptr) {
            return false;
        }
        const int32_t instance = detail::instance_of(state, controller);
        const ControllerState* entry = entry_of(state, instance);
        if (entry != nullptr && claimed(entry->chord_state, atom)) {
            return false;
        }
        return raw_button(state, controller, instance, button);
    });
}

// How far one controller's axis leans in the id's direction, 0..1.
float axis_lean(SDL_GameController* controller, int32_t id) {
    const int axis = (id < 0 ? -id : id) - 1;
    const float v = static_cast<float>(SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis))) /
                    32768.0f;
    return id < 0 ? -v : v;
}

float controller_axis_state(int player, int32_t id, bool respect_claims) {
    if (id == 0 || id < -6 || id > 6) {
        return 0.0f;
    }
    InputState& state = detail::input_state();
    if (id >= -4 && id <= 4 && !detail::ui_capturing_input()) {
        const int32_t stick_axis = id < 0 ? -id : id;
        if ((state.stick_inversions.load() >> (stick_axis - 1)) & 1u) {
            id = -id;
        }
    }
    const InputAtom atom{InputType::ControllerAxis, id};
    const bool suppressed = respect_claims && state.right_analog_suppressed.load() &&
                            is_right_stick_axis(InputField{InputType::ControllerAxis, id});
    detail::ControllerLock sdl_lock;
    return detail::with_input_state([&](const InputState& locked) {
        auto usable = [&](SDL_GameController* controller) {
            const ControllerState* entry = entry_of(locked, detail::instance_of(locked, controller));
            return !(respect_claims && entry != nullptr && claimed(entry->chord_state, atom));
        };
        if (players::is_single_player_mode()) {
            // Two pads pushing one way read as the stronger push, never the sum.
            float largest = 0.0f;
            for (SDL_GameController* controller : locked.polled_controllers) {
                if (!suppressed && usable(controller)) {
                    largest = std::max(largest, std::min(axis_lean(controller, id), 1.0f));
                }
            }
            return largest;
        }
        SDL_GameController* const controller = detail::committed_controller(player);
        if (controller == nullptr || suppressed || !usable(controller)) {
            return 0.0f;
        }
        return std::clamp(axis_lean(controller, id), 0.0f, 1.0f);
    });
}

bool key_held(const InputState& state, int32_t id) {
    const uint8_t* keys = state.keys.load();
    // Scancode 0 is no key; SDL never sets it, a stand-in keyboard might.
    if (keys == nullptr || id < 1 || id >= state.key_count.load() || keys[id] == 0) {
        return false;
    }
    return !(id == return_scancode && (state.key_mods.load() & alt_mods) != 0);
}

// A plain binding's value, 0..1.
float plain_value(int player, const InputField& field) {
    InputState& state = detail::input_state();
    const InputAtom atom{field.input_type, field.input_id};
    const bool controller_atom =
        field.input_type == InputType::ControllerButton || field.input_type == InputType::ControllerAxis;
    if (!controller_atom && chord_slot(atom) >= 0 &&
        detail::with_input_state([&](const InputState& locked) { return claimed(locked.chord_state, atom); })) {
        return 0.0f;
    }
    const int32_t id = field.input_id;
    switch (field.input_type) {
    case InputType::Key:
        return key_held(state, id) ? 1.0f : 0.0f;
    case InputType::MouseButton: {
        if (id < 1 || id > 32) {
            return 0.0f;
        }
        const Uint32 buttons = detail::sdl_state_getters().mouse_state(nullptr, nullptr);
        return (buttons >> (id - 1)) & 1u ? 1.0f : 0.0f;
    }
    case InputType::ControllerButton:
        return controller_button_state(player, id) ? 1.0f : 0.0f;
    case InputType::ControllerAxis:
        return controller_axis_state(player, id, true);
    case InputType::MouseWheel:
        return (id == 1 || id == -1) && id == state.wheel_pulse.load() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

bool is_chord(const InputField& field) {
    return field.modifiers[0].input_type != InputType::None;
}

} // namespace

bool get_input_digital(int player, const InputField& field) {
    if (input_uses_suppressed_axis(field)) {
        return false;
    }
    if (is_chord(field)) {
        return detail::chord_value(player, field, false) >= 0.5f;
    }
    // Keys and buttons read 0 or 1; a stick direction is held once it leans at least halfway.
    return plain_value(player, field) >= 0.5f;
}

bool get_input_digital(int player, std::span<const InputField> fields) {
    return std::any_of(fields.begin(), fields.end(), [player](const InputField& field) {
        return get_input_digital(player, field);
    });
}

float get_input_analog(int player, const InputField& field) {
    if (input_uses_suppressed_axis(field)) {
        return 0.0f;
    }
    if (is_chord(field)) {
        return detail::chord_value(player, field, true);
    }
    return plain_value(player, field);
}

float get_input_analog(int player, std::span<const InputField> fields) {
    float sum = 0.0f;
    for (const InputField& field : fields) {
        sum += get_input_analog(player, field);
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

void set_stick_axis_inversions(bool left_x, bool left_y, bool right_x, bool right_y) {
    detail::input_state().stick_inversions =
        static_cast<uint8_t>(int(left_x) + 2 * int(left_y) + 4 * int(right_x) + 8 * int(right_y));
}

void set_right_analog_suppressed(bool suppressed) {
    detail::input_state().right_analog_suppressed = suppressed;
}

bool input_uses_suppressed_axis(const InputField& field) {
    return detail::input_state().right_analog_suppressed.load() && is_right_stick_axis(field);
}

void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    float d = detail::joystick_deadzone_fraction();
    if (!(d > 0.0f)) {
        d = 0.0f; // a negative or unreadable dead zone is none
    }
    auto apply = [d](float v) {
        // A dead zone of the whole range leaves nothing to rescale (and would divide by zero).
        if (d >= 1.0f || d > std::abs(v)) {
            return 0.0f;
        }
        return v > 0.0f ? (v - d) / (1.0f - d) : (v + d) / (1.0f - d);
    };
    *out_x = apply(x);
    *out_y = apply(y);
}

void get_right_analog(int player, float* x, float* y) {
    const float raw_x = controller_axis_state(player, 3, false) - controller_axis_state(player, -3, false);
    const float raw_y = controller_axis_state(player, 4, false) - controller_axis_state(player, -4, false);
    apply_joystick_deadzone(raw_x, raw_y, x, y);
}

bool game_input_disabled() {
    return detail::ui_capturing_input();
}

bool should_override_keystate(SDL_Scancode scancode, SDL_Keymod mods) {
    return scancode == return_scancode && (static_cast<uint32_t>(mods) & alt_mods) != 0;
}

} // namespace gameinput
