#include "input_fixture.hpp"

#include <cstring>
#include <vector>

#include "gameinput/players.hpp"
#include "player_state.hpp"

namespace gameinput_test {

using gameinput::detail::InputState;

namespace {

const Uint8* fake_keyboard_state(int* count) {
    if (count != nullptr) {
        *count = SDL_NUM_SCANCODES;
    }
    return fake_devices().keys.data();
}

SDL_Keymod fake_mod_state() {
    return fake_devices().mods;
}

Uint32 fake_mouse_state(int* x, int* y) {
    if (x != nullptr) {
        *x = 0;
    }
    if (y != nullptr) {
        *y = 0;
    }
    return fake_devices().mouse_buttons;
}

} // namespace

FakeDevices& fake_devices() {
    static FakeDevices devices;
    return devices;
}

void install_fake_devices() {
    fake_devices() = FakeDevices{};
    gameinput::detail::set_sdl_state_getters({fake_keyboard_state, fake_mod_state, fake_mouse_state});
}

void restore_sdl_devices() {
    gameinput::detail::set_sdl_state_getters({});
}

void reset_input_state() {
    std::vector<int32_t> ids;
    gameinput::detail::with_input_state([&](InputState& state) {
        for (const auto& [id, entry] : state.controllers) {
            ids.push_back(id);
        }
    });
    for (const int32_t id : ids) {
        gameinput::remove_controller_state(id);
    }
    gameinput::detail::with_input_state([](InputState& state) {
        state.polled_controllers.clear();
        state.chord_state = {};
        state.overlay_chord_state = {};
        state.event_sequence = 0;
        state.overlay_vendor = 0;
        state.overlay_product = 0;
        state.overlay_mask = 0;
        state.overlay_pressed = 0;
        state.overlay_target = gameinput::detail::no_overlay_target;
        state.rumble_levels = {};
        state.rumble_on = {};
    });
    InputState& state = gameinput::detail::input_state();
    {
        std::lock_guard lock(state.mouse_mutex);
        state.mouse_delta = {};
        state.mouse_accumulated = {};
        state.wheel_accumulated = 0;
    }
    state.keys = nullptr;
    state.key_count = 0;
    state.key_mods = 0;
    state.wheel_pulse = 0;
    gameinput::set_stick_axis_inversions(false, false, false, false);
    gameinput::set_right_analog_suppressed(false);
    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& players) {
        players = gameinput::detail::PlayerState{};
        players.single_player_mode = true;
    });
}

SDL_Event key_event(bool down, int scancode) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    const int32_t raw = scancode; // may lie outside SDL's enumeration
    std::memcpy(&event.key.keysym.scancode, &raw, sizeof raw);
    return event;
}

SDL_Event mouse_button_event(bool down, int button) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    return event;
}

SDL_Event wheel_event(int y, bool flipped) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

SDL_Event controller_button_event(bool down, SDL_JoystickID instance, int button) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = instance;
    event.cbutton.button = static_cast<Uint8>(button);
    return event;
}

SDL_Event controller_axis_event(SDL_JoystickID instance, int axis, int16_t value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = instance;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = value;
    return event;
}

SDL_Event focus_lost_event() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return event;
}

gameinput::InputAtomState atom_state(SDL_JoystickID instance, gameinput::InputAtom atom) {
    return gameinput::detail::with_input_state([&](InputState& state) {
        if (instance == -1) {
            return state.chord_state.press(atom);
        }
        if (instance == gameinput::detail::no_overlay_target) {
            return state.overlay_chord_state.press(atom);
        }
        auto entry = state.controllers.find(instance);
        return entry == state.controllers.end() ? gameinput::InputAtomState{} : entry->second.chord_state.press(atom);
    });
}

void InputStateTest::SetUp() {
    start_sdl_controllers();
    reset_input_state();
    install_fake_devices();
    gameinput::set_ui_hooks(hooks);
}

void InputStateTest::TearDown() {
    reset_input_state();
    restore_sdl_devices();
    gameinput::set_ui_hooks(nullptr);
}

} // namespace gameinput_test
