#include "gameinput/binding.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "input_state.hpp"

namespace gameinput::binding {

namespace {

constexpr size_t max_held_inputs = 4;

struct BindingState {
    bool scanning = false;
    bool skip_events = false;
    int32_t player = -1;
    GameInput game_input = GameInput::COUNT;
    int32_t binding_index = -1;
    InputDevice device = InputDevice::None;
    std::array<InputField, max_held_inputs> held_inputs{}; // press order; main inputs only
    uint64_t held_count = 0;
    int32_t source = -1; // joystick instance of the first held input; -1 for keyboard and mouse
};

// Where a finished capture goes.
struct Target {
    int32_t player;
    GameInput game_input;
    int32_t binding_index;
    InputDevice device;
};

struct Capture {
    std::mutex mutex;   // a leaf: held only to copy or change state
    BindingState state; // guarded by mutex
};

Capture& capture() {
    static Capture instance;
    return instance;
}

template <class Use>
decltype(auto) with_capture(Use&& use) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return use(c.state);
}

// The end of every capture, bound or not.
void reset(BindingState& state) {
    state = BindingState{};
    state.skip_events = true;
}

Target target_of(const BindingState& state) {
    return Target{state.player, state.game_input, state.binding_index, state.device};
}

bool is_controller_class(InputType type) {
    return type == InputType::ControllerButton || type == InputType::ControllerAxis;
}

// Stores into the target's slot, unless the player has no profile for the device: a capture started
// for such a player ends with nothing stored rather than writing into a profile that does not exist.
void store(const Target& target, const InputField& field) {
    if (target.player < 0 || target.player >= max_player_count || target.binding_index < 0) {
        return;
    }
    const int profile = profiles::get_input_profile_for_player(target.player, target.device);
    if (profile < 0 || profile >= profiles::get_input_profile_count()) {
        return;
    }
    profiles::set_input_binding(profile, target.game_input, static_cast<size_t>(target.binding_index), field);
}

// The last held input with every earlier one as a modifier, in press order.
std::optional<InputField> combined(const BindingState& state) {
    InputField result = state.held_inputs[state.held_count - 1];
    try {
        for (size_t i = 0; i + 1 < state.held_count; ++i) {
            result = result.holding(state.held_inputs[i]);
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt; // cannot happen for held inputs of one device class; nothing is stored
    }
    return result;
}

} // namespace

void start_scanning(int32_t player, GameInput game_input, int32_t binding_index, InputDevice device) {
    with_capture([&](BindingState& state) {
        state = BindingState{};
        state.scanning = true;
        state.player = player;
        state.game_input = game_input;
        state.binding_index = binding_index;
        state.device = device;
    });
}

void stop_scanning() {
    with_capture([](BindingState& state) { reset(state); });
}

bool is_binding() {
    return with_capture([](const BindingState& state) { return state.scanning; });
}

bool is_controller_being_bound(int32_t instance_id) {
    const auto [device, player] =
        with_capture([](const BindingState& state) { return std::pair{state.device, state.player}; });
    if (device != InputDevice::Controller) {
        return false;
    }
    if (players::is_single_player_mode()) {
        return true;
    }
    if (player < 0 || player >= max_player_count || instance_id < 0) {
        return false;
    }
    SDL_GameController* const controller = players::get_player(player, false).controller;
    if (controller == nullptr) {
        return false;
    }
    return detail::with_input_state(
        [&](const detail::InputState& state) { return detail::instance_of(state, controller) == instance_id; });
}

void set_scanned_input(const InputField& field) {
    const Target target = with_capture([](BindingState& state) {
        const Target result = target_of(state);
        reset(state);
        return result;
    });
    store(target, field);
}

void scan_input(const InputField& field, bool pressed, int32_t source) {
    std::optional<std::pair<Target, InputField>> completed;
    with_capture([&](BindingState& state) {
        if (!state.scanning || !field.valid() || field.input_type == InputType::None) {
            return;
        }
        if (is_controller_class(field.input_type) != (state.device == InputDevice::Controller)) {
            return;
        }
        if (state.held_count == 0) {
            if (pressed) {
                state.held_inputs[0] = field;
                state.held_count = 1;
                state.source = source;
            }
            return;
        }
        // A combination never spans two controllers, or a controller and the keyboard.
        if (source != state.source) {
            return;
        }
        size_t found = max_held_inputs;
        for (size_t k = 0; k < max_held_inputs; ++k) {
            if (state.held_inputs[k] == field) {
                found = k;
                break;
            }
        }
        if (found == max_held_inputs) {
            if (!pressed) {
                return;
            }
            if (state.held_count < max_held_inputs) {
                state.held_inputs[state.held_count++] = field;
            } else {
                reset(state); // a fifth input: too many for one binding
            }
            return;
        }
        if (pressed || found >= state.held_count) {
            return;
        }
        const std::optional<InputField> binding = combined(state);
        const Target target = target_of(state);
        reset(state);
        if (binding) {
            completed.emplace(target, *binding);
        }
    });
    // The profile store is written after the capture's mutex is released.
    if (completed) {
        store(completed->first, completed->second);
    }
}

InputDevice get_scanning_device() {
    return with_capture([](const BindingState& state) { return state.device; });
}

GameInput get_scanning_game_input() {
    return with_capture([](const BindingState& state) { return state.game_input; });
}

bool should_skip_events() {
    return with_capture([](const BindingState& state) { return state.skip_events; });
}

void stop_skipping_events() {
    with_capture([](BindingState& state) { state.skip_events = false; });
}

} // namespace gameinput::binding
