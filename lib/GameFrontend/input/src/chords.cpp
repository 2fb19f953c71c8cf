#include <algorithm>
#include <cmath>
#include <cstring>

#include "gameinput/chords.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

constexpr int stick_axis_count = 4;
constexpr int axis_count = 6;

bool is_controller_class(InputType type) {
    return type == InputType::ControllerButton || type == InputType::ControllerAxis;
}

bool is_keyboard_class(InputType type) {
    return type == InputType::Key || type == InputType::MouseButton || type == InputType::MouseWheel;
}

InputAtom main_atom(const InputField& field) {
    return InputAtom{field.input_type, field.input_id};
}

// A modifier that can be held with the main input: a key, mouse button, controller button or axis
// direction (never the wheel) with a slot, of the main input's device class.
bool usable_modifier(const InputAtom& modifier, const InputField& field) {
    const auto type = static_cast<uint32_t>(modifier.input_type);
    return type >= 1 && type <= 4 && chord_slot(modifier) >= 0 &&
           is_controller_class(modifier.input_type) == is_controller_class(field.input_type);
}

// Only chords whose atoms are distinct, usable and of one device class claim anything.
bool claimable_chord(const InputField& field) {
    const auto main_type = static_cast<uint32_t>(field.input_type);
    if (field.modifiers[0].input_type == InputType::None || main_type < 1 || main_type > 5 ||
        chord_slot(main_atom(field)) < 0) {
        return false;
    }
    const int count = atom_count(field);
    for (int i = 0; i + 1 < count; ++i) {
        const InputAtom& modifier = field.modifiers[static_cast<size_t>(i)];
        if (!usable_modifier(modifier, field) || modifier == main_atom(field)) {
            return false;
        }
        for (int j = 0; j < i; ++j) {
            if (modifier == field.modifiers[static_cast<size_t>(j)]) {
                return false;
            }
        }
    }
    // A third modifier behind an empty second one is no chord of four.
    return !(field.modifiers[1].input_type == InputType::None && field.modifiers[2].input_type != InputType::None);
}

InputField physical(const InputField& field) {
    const bool capturing = detail::ui_capturing_input();
    return detail::physical_field(field, detail::input_state().stick_inversions.load(), capturing);
}

void record_axis(InputChordState& chord_state, int axis, float v, float deadzone, uint64_t s) {
    InputAtomState& positive = chord_state.atoms[static_cast<size_t>(565 + 2 * (axis + 1))];
    InputAtomState& negative = chord_state.atoms[static_cast<size_t>(566 + 2 * (axis + 1))];
    if (axis < stick_axis_count && std::abs(v) <= deadzone) {
        detail::release_atom(positive);
        detail::release_atom(negative);
        return;
    }
    detail::move_axis_atom(positive, std::max(v, 0.0f), s);
    detail::move_axis_atom(negative, std::max(-v, 0.0f), s);
}

// The registered controller an event names, unless the overlay replaces SDL's state of its button.
ControllerState* controller_of_event(InputState& state, SDL_JoystickID instance) {
    auto entry = state.controllers.find(instance);
    return entry == state.controllers.end() ? nullptr : &entry->second;
}

bool overlaid(const InputState& state, int32_t instance, const ControllerState& entry, uint32_t button) {
    return state.overlay_mask != 0 && entry.controller != nullptr && instance == state.overlay_target &&
           button <= 20 && ((state.overlay_mask >> button) & 1u);
}

void record_locked(InputState& state, const SDL_Event& event, float deadzone) {
    const uint64_t s = ++state.event_sequence;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Read as a plain integer: an event may carry a value outside SDL's enumeration.
        int32_t scancode = 0;
        static_assert(sizeof scancode == sizeof event.key.keysym.scancode);
        std::memcpy(&scancode, &event.key.keysym.scancode, sizeof scancode);
        if (scancode >= 1 && scancode <= 511) {
            InputAtomState& atom = state.chord_state.atoms[static_cast<size_t>(scancode)];
            event.type == SDL_KEYDOWN ? detail::press_atom(atom, s) : detail::release_atom(atom);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        InputAtomState* atom = state.chord_state.find(InputAtom{InputType::MouseButton, event.button.button});
        if (atom != nullptr) {
            event.type == SDL_MOUSEBUTTONDOWN ? detail::press_atom(*atom, s) : detail::release_atom(*atom);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.y == 0) {
            break;
        }
        int32_t direction = event.wheel.y > 0 ? 1 : -1;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            direction = -direction;
        }
        detail::press_atom(*state.chord_state.find(InputAtom{InputType::MouseWheel, direction}), s);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        ControllerState* entry = controller_of_event(state, event.cbutton.which);
        const uint32_t button = event.cbutton.button;
        if (entry == nullptr || overlaid(state, event.cbutton.which, *entry, button)) {
            break;
        }
        InputAtomState* atom = entry->chord_state.find(InputAtom{InputType::ControllerButton, int32_t(button)});
        if (atom != nullptr) {
            event.type == SDL_CONTROLLERBUTTONDOWN ? detail::press_atom(*atom, s) : detail::release_atom(*atom);
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        ControllerState* entry = controller_of_event(state, event.caxis.which);
        if (entry != nullptr && event.caxis.axis < axis_count) {
            record_axis(entry->chord_state, event.caxis.axis, static_cast<float>(event.caxis.value) / 32768.0f,
                        deadzone, s);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            state.chord_state.block_all();
            state.overlay_chord_state.block_all();
            for (auto& [id, entry] : state.controllers) {
                entry.chord_state.block_all();
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

void record_input_event(const SDL_Event& event) {
    // The dead zone comes from the UI, which is asked before the lock is taken.
    const float deadzone = event.type == SDL_CONTROLLERAXISMOTION ? detail::joystick_deadzone_fraction() : 0.0f;
    detail::with_input_state([&](InputState& state) { record_locked(state, event, deadzone); });
}

void release_input_event_pulse(const SDL_Event& event) {
    if (event.type != SDL_MOUSEWHEEL) {
        return;
    }
    detail::with_input_state([](InputState& state) {
        ++state.event_sequence;
        detail::release_atom(*state.chord_state.find(InputAtom{InputType::MouseWheel, 1}));
        detail::release_atom(*state.chord_state.find(InputAtom{InputType::MouseWheel, -1}));
    });
}

namespace detail {

float chord_value(int player, const InputField& field, bool analog) {
    const InputField f = physical(field);
    return with_input_state([&](InputState& state) {
        if (is_keyboard_class(f.input_type)) {
            return state.chord_state.value(f, analog);
        }
        if (!is_controller_class(f.input_type)) {
            return 0.0f;
        }
        float largest = 0.0f;
        for (const InputChordState* chord_state : player_chord_states(state, player)) {
            largest = std::max(largest, chord_state->value(f, analog));
        }
        return largest;
    });
}

} // namespace detail

bool get_event_input_digital(int player, const InputField& field) {
    return detail::chord_value(player, field, false) >= 0.5f;
}

void claim_input_chord(int player, const InputField& field, bool analog) {
    const InputField f = physical(field);
    if (!claimable_chord(f)) {
        return;
    }
    detail::with_input_state([&](InputState& state) {
        if (is_keyboard_class(f.input_type)) {
            state.chord_state.claim(f, analog);
            return;
        }
        for (InputChordState* chord_state : detail::player_chord_states(state, player)) {
            chord_state->claim(f, analog);
        }
    });
}

bool input_field_blocked(int player, const InputField& field) {
    const InputField f = physical(field);
    const int count = atom_count(f);
    auto blocked_in = [&](const InputChordState& chord_state) {
        const InputAtomState& main = chord_state.press(main_atom(f));
        return main.value > 0.0f && main.claim > count;
    };
    return detail::with_input_state([&](InputState& state) {
        if (is_keyboard_class(f.input_type)) {
            return blocked_in(state.chord_state);
        }
        if (!is_controller_class(f.input_type)) {
            return false;
        }
        for (const InputChordState* chord_state : detail::player_chord_states(state, player)) {
            if (blocked_in(*chord_state)) {
                return true;
            }
        }
        return false;
    });
}

} // namespace gameinput
