#include "app_shell/controls_page.hpp"

#include "gameinput/game_input.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace dwg::app {
// Named apart: the shell's sources are compiled together and share SDL number names.
namespace controls_page {
namespace {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;

// SDL game-controller button numbers.
constexpr int32_t button_a = 0;
constexpr int32_t button_b = 1;
constexpr int32_t button_x = 2;
constexpr int32_t button_y = 3;
constexpr int32_t button_back = 4;
constexpr int32_t button_start = 6;
constexpr int32_t button_left_stick = 7;
constexpr int32_t button_right_stick = 8;
constexpr int32_t button_left_shoulder = 9;
constexpr int32_t button_right_shoulder = 10;
constexpr int32_t button_dpad_up = 11;
constexpr int32_t button_dpad_down = 12;
constexpr int32_t button_dpad_left = 13;
constexpr int32_t button_dpad_right = 14;
constexpr int32_t button_paddle_r4 = 16;
constexpr int32_t button_paddle_l4 = 17;
constexpr int32_t button_paddle_r5 = 18;
constexpr int32_t button_paddle_l5 = 19;
// Trigger axes, pressed direction: +(SDL axis index + 1).
constexpr int32_t axis_left_trigger = 5;
constexpr int32_t axis_right_trigger = 6;
// SDL scancodes.
constexpr int32_t key_c = 6;
constexpr int32_t key_e = 8;
constexpr int32_t key_f = 9;
constexpr int32_t key_g = 10;
constexpr int32_t key_r = 21;
constexpr int32_t key_t = 23;
constexpr int32_t key_1 = 30;
constexpr int32_t key_space = 44;
constexpr int32_t key_grave = 53;
constexpr int32_t key_f6 = 63;
constexpr int32_t key_f9 = 66;
constexpr int32_t key_left_ctrl = 224;
constexpr int32_t key_left_shift = 225;
constexpr int32_t key_right_ctrl = 228;
constexpr int32_t mouse_left = 1;
constexpr int32_t mouse_right = 3;
constexpr int32_t wheel_up = 1;
constexpr int32_t wheel_down = -1;

InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
InputField axis(int32_t id) { return {InputType::ControllerAxis, id}; }
InputField key(int32_t id) { return {InputType::Key, id}; }
InputField mouse(int32_t id) { return {InputType::MouseButton, id}; }
InputField wheel(int32_t id) { return {InputType::MouseWheel, id}; }

// A key held with either Ctrl key: two bindings.
std::vector<InputField> with_either_ctrl(const InputField& field) {
    return {field.holding(key(key_left_ctrl)), field.holding(key(key_right_ctrl))};
}

void name_inputs() {
    const std::pair<GameInput, const char*> names[] = {
        {GameInput::Y_AXIS_POS, "Move Forward"},
        {GameInput::Y_AXIS_NEG, "Move Back"},
        {GameInput::X_AXIS_NEG, "Move Left"},
        {GameInput::X_AXIS_POS, "Move Right"},
        {GameInput::A, "Next Weapon / Action / In-Game Select"},
        {GameInput::B, "Previous Weapon / In-Game Back"},
        {GameInput::Z, "Fire"},
        {GameInput::R, "Aim"},
        {GameInput::C_LEFT, "Sidestep Left"},
        {GameInput::C_RIGHT, "Sidestep Right"},
        {GameInput::C_UP, "Legacy C-Up"},
        {GameInput::C_DOWN, "Legacy C-Down"},
        {GameInput::JUMP, "Jump / Stand"},
        {GameInput::CROUCH, "Crouch"},
        {GameInput::SPRINT, "Sprint"},
        {GameInput::QUICK_SWITCH, "Quick Character Switch"},
        {GameInput::QUICK_GRENADE, "Quick Throwable"},
    };
    for (const auto& [input, name] : names) {
        gameinput::set_game_input_name(input, name);
    }
}

void describe_inputs() {
    const char* const weapon_slot =
        "Select the assigned weapon. Assign Weapon Slot has its own binding below. Saved separately for each character.";
    const char* const assign_weapon_slot = "Assign your equipped weapon to this shortcut.";
    const std::pair<GameInput, const char*> descriptions[] = {
        {GameInput::X_AXIS_NEG, "The left stick walks and strafes; the right stick turns and looks."},
        {GameInput::R, "The left trigger enters fine aim; the right stick aims while held."},
        {GameInput::A,
         "The original game's forward weapon, action, and select input. Default: L1 / LB / Wheel Down; physical A is "
         "Jump and menu accept."},
        {GameInput::B,
         "The original game's backward weapon and back input. Default: R1 / RB / Wheel Up; physical B is Crouch and "
         "menu back."},
        {GameInput::C_UP, "Original C-Up input for legacy controls. Modern Jump / Stand is bound separately."},
        {GameInput::C_DOWN, "Original C-Down input for legacy controls. Modern Crouch is bound separately."},
        {GameInput::JUMP, "Jump or stand during gameplay. Default controller binding: A."},
        {GameInput::CROUCH, "Crouch or crawl during gameplay. Default controller binding: B."},
        {GameInput::INTERACT,
         "Talk, open chests, activate devices and advance dialogue. Default: X / F. Does not cycle weapons; X can "
         "still be held to sprint."},
        {GameInput::TOGGLE_VISUALS,
         "Switch between original and enhanced textures. Default: View / Select or the grave key."},
        {GameInput::SPRINT,
         "Hold X / Shift for grounded sprint when Sprint Mode is Hold. Also supports toggle mode."},
        {GameInput::QUICK_SWITCH,
         "Hold L4 and press B, click both sticks together, or press Ctrl+T to load the next unlocked character's "
         "saved location. Enable Quick Character Switching in QOL."},
        {GameInput::QUICK_SWITCH_MODIFIER,
         "Hold L4 / Ctrl before a weapon slot to assign it, or Y / G to assign the equipped throwable. L4+B / Ctrl+T "
         "changes character."},
        {GameInput::QUICK_GRENADE, "Use the assigned throwable and return to your weapon. Default: Y / G."},
        {GameInput::ASSIGN_THROWABLE,
         "Assign the equipped throwable. Guns and flares cannot be assigned. Default: hold L4 and press Y / Ctrl+G."},
        {GameInput::WEAPON_SLOT_1, weapon_slot},
        {GameInput::WEAPON_SLOT_2, weapon_slot},
        {GameInput::WEAPON_SLOT_3, weapon_slot},
        {GameInput::WEAPON_SLOT_4, weapon_slot},
        {GameInput::ASSIGN_WEAPON_SLOT_1, assign_weapon_slot},
        {GameInput::ASSIGN_WEAPON_SLOT_2, assign_weapon_slot},
        {GameInput::ASSIGN_WEAPON_SLOT_3, assign_weapon_slot},
        {GameInput::ASSIGN_WEAPON_SLOT_4, assign_weapon_slot},
        {GameInput::SAVE_STATE,
         "Save the complete game state to disk (hold L4 and press L5 / keyboard F6). Separate from ordinary game "
         "saves."},
        {GameInput::RESTORE_STATE,
         "Restore the manual state, including after restarting the game (hold L4 and press R5 / keyboard F9)."},
    };
    for (const auto& [input, description] : descriptions) {
        gameinput::set_game_input_description(input, description);
    }
}

void set_controller_defaults() {
    const InputField l4 = button(button_paddle_l4);
    const std::pair<GameInput, std::vector<InputField>> defaults[] = {
        {GameInput::A, {button(button_left_shoulder)}},
        {GameInput::B, {button(button_right_shoulder)}},
        {GameInput::Z, {axis(axis_right_trigger)}},
        {GameInput::L, {button(button_left_stick)}},
        {GameInput::R, {axis(axis_left_trigger)}},
        {GameInput::C_UP, {}},
        {GameInput::C_DOWN, {}},
        {GameInput::C_LEFT, {}},
        {GameInput::C_RIGHT, {}},
        {GameInput::DPAD_UP, {}},
        {GameInput::DPAD_LEFT, {}},
        {GameInput::DPAD_RIGHT, {}},
        {GameInput::DPAD_DOWN, {button(button_right_stick)}},
        {GameInput::JUMP, {button(button_a)}},
        {GameInput::CROUCH, {button(button_b)}},
        {GameInput::SPRINT, {button(button_x)}},
        {GameInput::QUICK_SWITCH, {button(button_b).holding(l4)}},
        {GameInput::SAVE_STATE, {button(button_paddle_l5).holding(l4)}},
        {GameInput::RESTORE_STATE, {button(button_paddle_r5).holding(l4)}},
        {GameInput::INTERACT, {button(button_x)}},
        {GameInput::QUICK_SWITCH_MODIFIER, {l4}},
        {GameInput::QUICK_GRENADE, {button(button_y)}},
        {GameInput::ASSIGN_THROWABLE, {button(button_y).holding(l4)}},
        {GameInput::TOGGLE_MENU, {button(button_paddle_r4)}},
        {GameInput::ACCEPT_MENU, {button(button_a)}},
        {GameInput::BACK_MENU, {button(button_b)}},
        {GameInput::APPLY_MENU, {button(button_start)}},
        {GameInput::TOGGLE_VISUALS, {button(button_back)}},
        {GameInput::QUICK_SWITCH_STICKS,
         {button(button_right_stick).holding(button(button_left_stick)),
          button(button_left_stick).holding(button(button_right_stick))}},
    };
    for (const auto& [input, mapping] : defaults) {
        gameinput::set_default_mapping_for_controller(input, mapping);
    }
    // The weapon slots follow the D-pad clockwise from up; assigning holds L4.
    const int32_t slot_directions[] = {button_dpad_up, button_dpad_right, button_dpad_down, button_dpad_left};
    for (int slot = 0; slot < 4; ++slot) {
        const InputField direction = button(slot_directions[slot]);
        gameinput::set_default_mapping_for_controller(
            static_cast<GameInput>(static_cast<uint32_t>(GameInput::WEAPON_SLOT_1) + slot), {direction});
        gameinput::set_default_mapping_for_controller(
            static_cast<GameInput>(static_cast<uint32_t>(GameInput::ASSIGN_WEAPON_SLOT_1) + slot),
            {direction.holding(l4)});
    }
}

void set_keyboard_defaults() {
    const std::pair<GameInput, std::vector<InputField>> defaults[] = {
        {GameInput::A, {key(key_e), wheel(wheel_down)}},
        {GameInput::B, {key(key_r), wheel(wheel_up)}},
        {GameInput::Z, {mouse(mouse_left)}},
        {GameInput::R, {mouse(mouse_right)}},
        {GameInput::C_UP, {}},
        {GameInput::C_DOWN, {}},
        {GameInput::JUMP, {key(key_space)}},
        {GameInput::CROUCH, {key(key_c)}},
        {GameInput::SPRINT, {key(key_left_shift)}},
        {GameInput::QUICK_SWITCH, with_either_ctrl(key(key_t))},
        {GameInput::SAVE_STATE, {key(key_f6)}},
        {GameInput::RESTORE_STATE, {key(key_f9)}},
        {GameInput::INTERACT, {key(key_f)}},
        {GameInput::QUICK_SWITCH_MODIFIER, {key(key_left_ctrl), key(key_right_ctrl)}},
        {GameInput::QUICK_GRENADE, {key(key_g)}},
        {GameInput::ASSIGN_THROWABLE, with_either_ctrl(key(key_g))},
        {GameInput::TOGGLE_VISUALS, {key(key_grave)}},
        {GameInput::QUICK_SWITCH_STICKS, {}},
    };
    for (const auto& [input, mapping] : defaults) {
        gameinput::set_default_mapping_for_keyboard(input, mapping);
    }
    for (int slot = 0; slot < 4; ++slot) {
        const InputField digit = key(key_1 + slot);
        gameinput::set_default_mapping_for_keyboard(
            static_cast<GameInput>(static_cast<uint32_t>(GameInput::WEAPON_SLOT_1) + slot), {digit});
        gameinput::set_default_mapping_for_keyboard(
            static_cast<GameInput>(static_cast<uint32_t>(GameInput::ASSIGN_WEAPON_SLOT_1) + slot),
            with_either_ctrl(digit));
    }
}

} // namespace
} // namespace controls_page

void configure_controls() {
    using namespace controls_page;
    name_inputs();
    describe_inputs();
    set_controller_defaults();
    set_keyboard_defaults();
    gameinput::set_game_input_disabled(GameInput::QUICK_SWITCH_MODIFIER, true);
}

} // namespace dwg::app
