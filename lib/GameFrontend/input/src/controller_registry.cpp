#include <algorithm>
#include <cstdio>

#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

const char* or_unknown(const char* text) {
    return text == nullptr ? "unknown" : text;
}

struct Opened {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
};

// Opens a game controller and finds its instance id; logs and gives nothing on failure.
Opened open_controller(int32_t device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) {
        std::fprintf(stderr, "DWG_CONTROLLER open_failed device=%d error=%s\n", device_index, SDL_GetError());
        return {};
    }
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const SDL_JoystickID instance = joystick == nullptr ? -1 : SDL_JoystickInstanceID(joystick);
    if (instance < 0) {
        std::fprintf(stderr, "DWG_CONTROLLER invalid_instance device=%d error=%s\n", device_index, SDL_GetError());
        SDL_GameControllerClose(controller);
        return {};
    }
    return {controller, instance};
}

// Enters the handle unless the id holds one already; returns the handle the registry keeps and
// whether the id held one. (SDL hands out the same handle, counted once more, when a device is opened
// twice, so the handles alone cannot tell.)
SDL_GameController* enter(SDL_JoystickID instance, SDL_GameController* controller, bool* known) {
    return detail::with_input_state([&](InputState& state) {
        ControllerState& entry = state.controllers[instance];
        *known = entry.controller != nullptr;
        if (!*known) {
            entry.controller = controller;
        }
        return entry.controller;
    });
}

// Opens and registers one controller, closing the new handle when the id was known. Null when it
// could not be opened; `known` tells whether the registry already held the id.
SDL_GameController* open_and_register(int32_t device_index, bool* known) {
    const Opened opened = open_controller(device_index);
    if (opened.controller == nullptr) {
        return nullptr;
    }
    SDL_GameController* kept = enter(opened.instance, opened.controller, known);
    if (*known) {
        SDL_GameControllerClose(opened.controller);
        return kept;
    }
    std::fprintf(stderr, "DWG_CONTROLLER registered device=%d instance=%d name=%s path=%s\n", device_index,
                 opened.instance, or_unknown(SDL_GameControllerName(kept)),
                 or_unknown(SDL_JoystickPath(SDL_GameControllerGetJoystick(kept))));
    return kept;
}

} // namespace

SDL_GameController* register_controller_device(int32_t device_index) {
    if (device_index < 0 || SDL_IsGameController(device_index) != SDL_TRUE) {
        return nullptr;
    }
    bool known = false;
    return open_and_register(device_index, &known);
}

size_t discover_connected_controllers() {
    const int devices = SDL_NumJoysticks();
    size_t registered = 0;
    for (int index = 0; index < devices; ++index) {
        bool known = false;
        if (SDL_IsGameController(index) == SDL_TRUE && open_and_register(index, &known) != nullptr) {
            ++registered;
        }
    }
    std::fprintf(stderr, "DWG_CONTROLLER discovery devices=%d registered=%zu\n", devices, registered);
    return registered;
}

void add_controller_state(int32_t instance_id, SDL_GameController* controller) {
    if (controller == nullptr || instance_id < 0) {
        return;
    }
    detail::with_input_state([&](InputState& state) { state.controllers[instance_id].controller = controller; });
}

void remove_controller_state(int32_t instance_id) {
    SDL_GameController* const controller = detail::with_input_state([&](InputState& state) -> SDL_GameController* {
        auto entry = state.controllers.find(instance_id);
        if (entry == state.controllers.end()) {
            return nullptr;
        }
        SDL_GameController* const handle = entry->second.controller;
        std::erase(state.polled_controllers, handle);
        players::detach_controller(handle);
        if (instance_id == state.overlay_target) {
            // The overlay's buttons now act as an extra pad: what they hold was the removed pad's.
            state.overlay_chord_state.block_all();
            state.overlay_target = detail::no_overlay_target;
        }
        state.controllers.erase(entry);
        return handle;
    });
    if (controller != nullptr) {
        SDL_GameControllerClose(controller);
    }
}

SDL_GameController* get_controller_from_joystick_id(int32_t instance_id) {
    return detail::with_input_state([&](const InputState& state) -> SDL_GameController* {
        auto entry = state.controllers.find(instance_id);
        return entry == state.controllers.end() ? nullptr : entry->second.controller;
    });
}

size_t get_registered_controller_count() {
    return detail::with_input_state([](const InputState& state) { return state.controllers.size(); });
}

void poll_inputs() {
    InputState& state = detail::input_state();
    const detail::SdlStateGetters getters = detail::sdl_state_getters();
    int count = 0;
    const Uint8* keys = getters.keyboard_state(&count);
    state.key_count = count;
    state.keys = keys;
    state.key_mods = static_cast<uint32_t>(getters.mod_state());

    detail::with_input_state([](InputState& locked) {
        locked.polled_controllers.clear();
        for (const auto& [id, entry] : locked.controllers) {
            if (entry.controller != nullptr) {
                locked.polled_controllers.push_back(entry.controller);
            }
        }
        for (auto& [id, entry] : locked.controllers) {
            entry.rotation_delta = entry.rotation_accumulated;
            entry.rotation_accumulated = {};
        }
    });

    const bool capturing = detail::ui_capturing_input();
    std::lock_guard mouse_lock(state.mouse_mutex);
    if (capturing) {
        state.mouse_accumulated = {};
    }
    state.mouse_delta = state.mouse_accumulated;
    state.mouse_accumulated = {};
    // Each stored wheel step becomes one poll that holds it and one that does not.
    if (capturing) {
        state.wheel_accumulated = 0;
        state.wheel_pulse = 0;
    } else if (state.wheel_pulse != 0) {
        state.wheel_pulse = 0;
    } else {
        const int64_t step = (state.wheel_accumulated > 0) - (state.wheel_accumulated < 0);
        state.wheel_accumulated -= step;
        state.wheel_pulse = static_cast<int32_t>(step);
    }
}

} // namespace gameinput
