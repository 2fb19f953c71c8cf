#include "input_state.hpp"

#include "gameinput/players.hpp"
#include "gameinput/ui_hooks.hpp"

namespace gameinput::detail {

namespace {

// Swapped by tests while readers may be running, so each getter is one atomic pointer.
struct AtomicGetters {
    std::atomic<const Uint8* (*)(int*)> keyboard_state{SDL_GetKeyboardState};
    std::atomic<SDL_Keymod (*)()> mod_state{SDL_GetModState};
    std::atomic<Uint32 (*)(int*, int*)> mouse_state{SDL_GetMouseState};
};

AtomicGetters& getters() {
    static AtomicGetters state;
    return state;
}

} // namespace

InputState& input_state() {
    static InputState state;
    return state;
}

void set_sdl_state_getters(const SdlStateGetters& replacement) {
    getters().keyboard_state = replacement.keyboard_state;
    getters().mod_state = replacement.mod_state;
    getters().mouse_state = replacement.mouse_state;
}

SdlStateGetters sdl_state_getters() {
    return SdlStateGetters{getters().keyboard_state.load(), getters().mod_state.load(), getters().mouse_state.load()};
}

bool ui_capturing_input() {
    return get_ui_hooks()->is_context_capturing_input();
}

float joystick_deadzone_fraction() {
    return static_cast<float>(get_ui_hooks()->get_joystick_deadzone()) / 100.0f;
}

InputField physical_field(const InputField& field, uint8_t inversions, bool capturing) {
    if (capturing) {
        return field;
    }
    auto invert = [inversions](InputType type, int32_t& id) {
        if (type == InputType::ControllerAxis && id != 0 && id >= -4 && id <= 4) {
            const int32_t stick_axis = id < 0 ? -id : id;
            if ((inversions >> (stick_axis - 1)) & 1u) {
                id = -id;
            }
        }
    };
    InputField result = field;
    invert(result.input_type, result.input_id);
    for (InputAtom& modifier : result.modifiers) {
        invert(modifier.input_type, modifier.input_id);
    }
    return result;
}

SDL_GameController* committed_controller(int player) {
    if (player < 0 || player >= max_player_count) {
        return nullptr;
    }
    return players::get_player(player, false).controller;
}

int32_t instance_of(const InputState& state, SDL_GameController* controller) {
    if (controller == nullptr) {
        return -1;
    }
    for (const auto& [id, entry] : state.controllers) {
        if (entry.controller == controller) {
            return id;
        }
    }
    return -1;
}

std::vector<InputChordState*> player_chord_states(InputState& state, int player) {
    const bool single_player = players::is_single_player_mode();
    SDL_GameController* const own = single_player ? nullptr : committed_controller(player);
    std::vector<InputChordState*> result;
    bool target_among = false;
    for (auto& [id, entry] : state.controllers) {
        if (!single_player && (own == nullptr || entry.controller != own)) {
            continue;
        }
        result.push_back(&entry.chord_state);
        target_among = target_among ||
                       (state.overlay_mask != 0 && entry.controller != nullptr && id == state.overlay_target);
    }
    if (!target_among && single_player) {
        result.push_back(&state.overlay_chord_state);
    }
    return result;
}

} // namespace gameinput::detail
