// The key conversions and the menu reservation check of input routing.

#include "vorezadi/menu_action_mapping.hpp"
#include "vorezadi/ui_input.hpp"

#include <gameinput/profiles.hpp>
#include <uikit_sdl/input_adapter.hpp>

namespace vorezadi {

uikit::KeyIdentifier convert_sdl_to_rml(int keycode) {
    const uikit::KeyIdentifier converted = uikit_sdl::convert_key(keycode);
    if (converted != uikit::key_unknown) {
        return converted;
    }
    if (keycode >= SDLK_F15 && keycode <= SDLK_F24) {
        return static_cast<uikit::KeyIdentifier>(uikit::key_f15 + (keycode - SDLK_F15));
    }
    return uikit::key_unknown;
}

int cont_button_to_key(const SDL_ControllerButtonEvent& event) {
    if (menu_atom_reserved({gameinput::InputType::ControllerButton, event.button})) {
        return 0;
    }
    switch (event.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    default: return 0;
    }
}

int cont_axis_to_key(const SDL_ControllerAxisEvent& event, float value) {
    switch (event.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return value >= 0.0f ? SDLK_RIGHT : SDLK_LEFT;
    case SDL_CONTROLLER_AXIS_LEFTY: return value < 0.0f ? SDLK_UP : SDLK_DOWN;
    default: return 0;
    }
}

bool menu_atom_reserved(gameinput::InputAtom atom) {
    const bool controller = atom.input_type == gameinput::InputType::ControllerButton ||
                            atom.input_type == gameinput::InputType::ControllerAxis;
    const int profile = gameinput::profiles::get_input_profile_for_player(
        0, controller ? gameinput::InputDevice::Controller : gameinput::InputDevice::Keyboard);
    if (profile < 0 || profile >= gameinput::profiles::get_input_profile_count()) {
        return false;
    }
    for (const auto& [key, row] : menu_action_mapping::rml_key_to_action) {
        for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
            const gameinput::InputField binding = gameinput::profiles::get_input_binding(profile, row.input, slot);
            if (binding.input_type == atom.input_type && binding.input_id == atom.input_id) {
                return true;
            }
        }
    }
    return false;
}

} // namespace vorezadi
