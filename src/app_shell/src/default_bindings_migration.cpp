// The oldest binding step: single-player profiles that still hold the first releases' defaults move to
// today's layout (weapons on the shoulders, jump and crouch on the face buttons, no C buttons).

#include "app_shell/option_migration.hpp"

#include "binding_migration_helpers.hpp"

#include <vector>

namespace dwg::app {
namespace binding_migration {
namespace {

// Slots 0 and 1 equal `from` -> they become `to`; slots 2 and 3 are never touched. A rule for slot 0
// alone is written with an empty slot 1 on both sides.
struct SlotRule {
    GameInput input;
    InputField from0, from1;
    InputField to0, to1;
};

std::vector<SlotRule> controller_rules() {
    const InputField none = empty_binding;
    return {
        {GameInput::A, button(0), button(2), button(2), none},
        {GameInput::A, button(0), none, button(2), none},
        {GameInput::A, button(2), none, button(2), none},
        {GameInput::B, button(1), button(3), button(3), none},
        {GameInput::B, button(2), none, button(3), none},
        {GameInput::B, button(1), none, button(3), none},
        {GameInput::B, button(3), none, button(3), none},
        {GameInput::ACCEPT_MENU, button(2), none, button(0), none},
        {GameInput::BACK_MENU, button(3), none, button(1), none},
        {GameInput::BACK_MENU, button(2), none, button(1), none},
        {GameInput::Z, axis(5), none, axis(6), none},
        {GameInput::R, axis(6), none, axis(5), none},
        {GameInput::C_LEFT, button(2), none, none, none},
        {GameInput::C_LEFT, axis(-3), button(3), none, none},
        {GameInput::C_LEFT, axis(-3), none, none, none},
        {GameInput::C_RIGHT, button(3), none, none, none},
        {GameInput::C_RIGHT, axis(3), button(1), none, none},
        {GameInput::C_RIGHT, axis(3), none, none, none},
        {GameInput::C_UP, button(10), none, none, none},
        {GameInput::C_UP, axis(-4), button(8), none, none},
        {GameInput::C_UP, button(0), axis(-4), none, none},
        {GameInput::C_UP, button(0), none, none, none},
        {GameInput::C_DOWN, button(9), none, none, none},
        {GameInput::C_DOWN, axis(4), button(10), none, none},
        {GameInput::C_DOWN, button(1), axis(4), none, none},
        {GameInput::C_DOWN, button(1), none, none, none},
        {GameInput::APPLY_MENU, button(3), button(6), button(6), none},
    };
}

std::vector<SlotRule> keyboard_rules() {
    const InputField none = empty_binding;
    return {
        {GameInput::A, key(44), none, key(8), none},
        {GameInput::B, key(225), none, key(21), none},
        {GameInput::C_UP, key(82), none, none, none},
        {GameInput::C_UP, key(44), none, none, none},
        {GameInput::C_DOWN, key(81), none, none, none},
        {GameInput::C_DOWN, key(224), none, none, none},
    };
}

// The controller layout of the releases between: face-button weapons move to the shoulders.
std::vector<SlotRule> late_controller_rules() {
    const InputField none = empty_binding;
    return {
        {GameInput::A, button(2), none, button(10), none},
        {GameInput::B, button(3), none, button(9), none},
        {GameInput::SPRINT, button(7), none, button(2), none},
        {GameInput::QUICK_SWITCH, button(8), none, button(12), none},
        {GameInput::L, button(9), none, button(3), none},
        {GameInput::DPAD_DOWN, button(12), none, button(8), none},
    };
}

// Every match counts as a change, even one that writes what was there.
bool apply_rules(int profile, const std::vector<SlotRule>& rules) {
    if (profile < 0) {
        return false;
    }
    bool changed = false;
    for (const SlotRule& rule : rules) {
        if (slot_is(profile, rule.input, 0, rule.from0) && slot_is(profile, rule.input, 1, rule.from1)) {
            set_slot(profile, rule.input, 0, rule.to0);
            set_slot(profile, rule.input, 1, rule.to1);
            changed = true;
        }
    }
    return changed;
}

// The menu toggle moves to the right paddle unless the user bound it to something of their own.
bool move_menu_toggle(int controller) {
    if (controller < 0) {
        return false;
    }
    const InputField accepted[] = {button(16), button(4), button(6), button(1), button(8), button(17)};
    const auto acceptable = [&](size_t slot) {
        const InputField field = slot_of(controller, GameInput::TOGGLE_MENU, slot);
        if (field.input_type == InputType::None) {
            return true;
        }
        for (const InputField& candidate : accepted) {
            if (field == candidate) {
                return true;
            }
        }
        return false;
    };
    if (!acceptable(0) || !acceptable(1)) {
        return false;
    }
    if (slot_is(controller, GameInput::TOGGLE_MENU, 0, button(16)) &&
        slot_empty(controller, GameInput::TOGGLE_MENU, 1)) {
        return false;
    }
    set_slot(controller, GameInput::TOGGLE_MENU, 0, button(16));
    set_slot(controller, GameInput::TOGGLE_MENU, 1, empty_binding);
    return true;
}

// Actions added later start from the defaults where the profile has nothing for them.
bool fill_new_actions(int controller, int keyboard) {
    bool changed = false;
    const auto fill = [&](int profile, InputDevice device, GameInput input) {
        if (profile < 0) {
            return;
        }
        for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
            if (!slot_empty(profile, input, slot)) {
                return;
            }
        }
        gameinput::profiles::reset_input_binding(profile, device, input);
        changed = true;
    };
    for (const GameInput input : {GameInput::JUMP, GameInput::CROUCH, GameInput::SPRINT, GameInput::QUICK_SWITCH}) {
        fill(controller, InputDevice::Controller, input);
        fill(keyboard, InputDevice::Keyboard, input);
    }
    return changed;
}

} // namespace
} // namespace binding_migration

void migrate_default_bindings(const std::filesystem::path& config_folder) {
    using namespace binding_migration;
    const int controller = gameinput::profiles::get_sp_controller_profile_index();
    const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    bool changed = apply_rules(controller, controller_rules());
    changed = apply_rules(keyboard, keyboard_rules()) || changed;
    changed = move_menu_toggle(controller) || changed;
    changed = fill_new_actions(controller, keyboard) || changed;
    changed = apply_rules(controller, late_controller_rules()) || changed;
    if (changed) {
        save_controls_or_throw(config_folder, "Failed to persist controller binding migration");
    }
}

} // namespace dwg::app
