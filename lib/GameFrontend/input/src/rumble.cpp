#include <algorithm>
#include <cmath>

#include "gameinput/players.hpp"
#include "gameinput/rumble.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

constexpr float attack_per_update = 0.17f;
constexpr float decay_factor = 0.92f;
constexpr float decay_step = 0.01f;
constexpr Uint32 request_duration_ms = 1000000; // every update re-sends, so it never runs out
constexpr float full_amplitude = 65535.0f;

float smoothstep(float level) {
    return level * level * (3.0f - 2.0f * level);
}

// One envelope step; returns the motor output 0..1.
float advance(float& level, bool on) {
    if (on) {
        level += attack_per_update;
        if (level > 1.0f) {
            level = 1.0f;
            return 1.0f;
        }
        return smoothstep(level);
    }
    level = level * decay_factor - decay_step;
    if (level < 0.0f) {
        level = 0.0f;
        return 0.0f;
    }
    return smoothstep(level);
}

void drive(InputState& state, SDL_GameController* controller, Uint16 amplitude) {
    const int32_t instance = detail::instance_of(state, controller);
    auto entry = state.controllers.find(instance);
    if (entry == state.controllers.end() || entry->second.rumble_unsupported) {
        return;
    }
    if (SDL_JoystickRumble(SDL_GameControllerGetJoystick(controller), 0, amplitude, request_duration_ms) != 0) {
        entry->second.rumble_unsupported = true;
    }
}

} // namespace

void set_rumble(int player, bool on) {
    if (player < 0 || player >= max_player_count) {
        return;
    }
    detail::with_input_state([&](InputState& state) { state.rumble_on[static_cast<size_t>(player)] = on; });
}

void update_rumble() {
    const std::shared_ptr<UiHooks> hooks = get_ui_hooks();
    if (!hooks->has_rumble_strength_option()) {
        return;
    }
    const float strength = static_cast<float>(hooks->get_rumble_strength());
    // SDL's rumble call takes SDL's joystick lock, which comes before the input state's mutex.
    detail::ControllerLock sdl_lock;
    detail::with_input_state([&](InputState& state) {
        const bool single_player = players::is_single_player_mode();
        const uint64_t count = single_player ? 1
                                             : std::min<uint64_t>(players::get_number_of_assigned_players(),
                                                                  static_cast<uint64_t>(max_player_count));
        for (size_t player = 0; player < count; ++player) {
            const float output = advance(state.rumble_levels[player], state.rumble_on[player]);
            // Strengths outside 0..100 % are held to the motor's range.
            const float amplitude = std::clamp(std::trunc(strength * full_amplitude / 100.0f * output), 0.0f,
                                               full_amplitude);
            const auto motor = static_cast<Uint16>(amplitude);
            if (single_player) {
                for (SDL_GameController* controller : state.polled_controllers) {
                    drive(state, controller, motor);
                }
            } else if (SDL_GameController* controller = detail::committed_controller(static_cast<int>(player))) {
                drive(state, controller, motor);
            }
        }
    });
}

} // namespace gameinput
