// The later binding steps: weapon directions on the wheel, the shortcut layout, the character chord, and
// the move from a separately held shortcut modifier to chords.

#include "app_shell/option_migration.hpp"

#include "binding_migration_helpers.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dwg {

std::vector<gameinput::InputField> expand_held_bindings(const std::array<gameinput::InputField, 4>& bindings,
                                                        const std::array<gameinput::InputField, 4>& modifiers) {
    using gameinput::InputField;
    using gameinput::InputType;
    std::vector<InputField> result;
    const auto add = [&result](const InputField& field) {
        if (std::find(result.begin(), result.end(), field) != result.end()) {
            return;
        }
        if (result.size() == gameinput::binding_slot_count) {
            throw std::invalid_argument("Too many combinations in legacy shortcut bindings");
        }
        result.push_back(field);
    };
    for (const InputField& binding : bindings) {
        if (binding.input_type == InputType::None) {
            continue;
        }
        if (binding.modifiers[0].input_type != InputType::None) {
            add(binding);
            continue;
        }
        for (const InputField& modifier : modifiers) {
            if (modifier.input_type == InputType::None) {
                continue;
            }
            if (modifier == binding) {
                add(binding);
            } else if (modifier.input_type == InputType::MouseWheel) {
                add(modifier.holding(binding)); // a wheel cannot be held: the direction fires while it is
            } else {
                add(binding.holding(modifier));
            }
        }
    }
    return result;
}

namespace app {
namespace binding_migration {
namespace {

using gameinput::profiles::get_input_profile_count;
using gameinput::profiles::get_input_profile_device;
using gameinput::profiles::is_input_profile_custom;

// Calls `step(profile, device)` for every profile the program made; true when any call changed something.
template <class Step>
bool for_each_program_profile(Step&& step) {
    bool changed = false;
    for (int profile = 0; profile < get_input_profile_count(); ++profile) {
        if (!is_input_profile_custom(profile)) {
            changed = step(profile, get_input_profile_device(profile)) || changed;
        }
    }
    return changed;
}

// Slot 0 of `input` moves from `from` to `to` when slot 1 is empty.
bool move_single(int profile, GameInput input, const InputField& from, const InputField& to) {
    if (slot_empty(profile, input, 1) && slot_is(profile, input, 0, from)) {
        set_slot(profile, input, 0, to);
        return true;
    }
    return false;
}

bool weapon_directions(int profile, InputDevice device) {
    if (!slot_empty(profile, GameInput::A, 1) || !slot_empty(profile, GameInput::B, 1)) {
        return false;
    }
    if (device == InputDevice::Controller && slot_is(profile, GameInput::A, 0, button(10)) &&
        slot_is(profile, GameInput::B, 0, button(9))) {
        set_slot(profile, GameInput::A, 0, button(9));
        set_slot(profile, GameInput::B, 0, button(10));
        return true;
    }
    if (device == InputDevice::Keyboard && slot_is(profile, GameInput::A, 0, key(8)) &&
        slot_is(profile, GameInput::B, 0, key(21))) {
        set_slot(profile, GameInput::A, 1, wheel(-1));
        set_slot(profile, GameInput::B, 1, wheel(1));
        return true;
    }
    return false;
}

bool shortcut_layout(int profile, InputDevice device) {
    bool changed = false;
    if (device == InputDevice::Keyboard) {
        // Quick switch on Q was held with Ctrl: the modifier gets both Ctrl keys.
        if (slot_is(profile, GameInput::QUICK_SWITCH, 0, key(20)) && slot_empty(profile, GameInput::QUICK_SWITCH, 1) &&
            slot_empty(profile, GameInput::QUICK_SWITCH_MODIFIER, 0) &&
            slot_empty(profile, GameInput::QUICK_SWITCH_MODIFIER, 1)) {
            set_slot(profile, GameInput::QUICK_SWITCH_MODIFIER, 0, key(224));
            set_slot(profile, GameInput::QUICK_SWITCH_MODIFIER, 1, key(228));
            changed = true;
        }
        changed = move_single(profile, GameInput::QUICK_SWITCH, key(20), key(10)) || changed;
        changed = move_single(profile, GameInput::CROUCH, key(224), key(6)) || changed;
    } else if (device == InputDevice::Controller) {
        changed = move_single(profile, GameInput::QUICK_SWITCH, button(12), button(3)) || changed;
        changed = move_single(profile, GameInput::L, button(3), button(7)) || changed;
        changed = move_single(profile, GameInput::DPAD_UP, button(11), empty_binding) || changed;
        changed = move_single(profile, GameInput::DPAD_RIGHT, button(14), empty_binding) || changed;
        changed = move_single(profile, GameInput::DPAD_LEFT, button(13), empty_binding) || changed;
    }
    return changed;
}

bool character_chord(int profile, InputDevice device) {
    if (device == InputDevice::Keyboard) {
        return move_single(profile, GameInput::QUICK_SWITCH, key(10), key(23));
    }
    if (device == InputDevice::Controller) {
        return move_single(profile, GameInput::QUICK_SWITCH, button(3), button(1));
    }
    return false;
}

using Slots = std::array<InputField, gameinput::binding_slot_count>;

Slots slots_of(int profile, GameInput input) {
    Slots slots;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        slots[slot] = slot_of(profile, input, slot);
    }
    return slots;
}

// One action's new four slots.
struct SlotWrite {
    int profile;
    GameInput input;
    Slots slots;
};

Slots padded(const std::vector<InputField>& bindings) {
    Slots slots{};
    std::copy(bindings.begin(), bindings.end(), slots.begin());
    return slots;
}

// The writes of one profile, worked out before anything is written, so that an expansion that throws
// leaves every profile as it was.
void plan_held_bindings(int profile, std::vector<SlotWrite>& writes) {
    const Slots modifiers = slots_of(profile, GameInput::QUICK_SWITCH_MODIFIER);
    writes.push_back({profile, GameInput::QUICK_SWITCH,
                      padded(expand_held_bindings(slots_of(profile, GameInput::QUICK_SWITCH), modifiers))});
    const std::pair<GameInput, GameInput> assignments[] = {
        {GameInput::WEAPON_SLOT_1, GameInput::ASSIGN_WEAPON_SLOT_1},
        {GameInput::WEAPON_SLOT_2, GameInput::ASSIGN_WEAPON_SLOT_2},
        {GameInput::WEAPON_SLOT_3, GameInput::ASSIGN_WEAPON_SLOT_3},
        {GameInput::WEAPON_SLOT_4, GameInput::ASSIGN_WEAPON_SLOT_4},
        {GameInput::QUICK_GRENADE, GameInput::ASSIGN_THROWABLE},
    };
    for (const auto& [use, assign] : assignments) {
        writes.push_back({profile, assign, padded(expand_held_bindings(slots_of(profile, use), modifiers))});
    }
    if (is_input_profile_custom(profile) || get_input_profile_device(profile) != InputDevice::Controller) {
        return;
    }
    // The state shortcuts were paddles alone; they now need the left paddle held too.
    const std::pair<GameInput, int32_t> state_shortcuts[] = {{GameInput::SAVE_STATE, 19},
                                                             {GameInput::RESTORE_STATE, 18}};
    for (const auto& [input, paddle] : state_shortcuts) {
        const Slots current = slots_of(profile, input);
        const Slots alone = padded({button(paddle)});
        if (current == alone) {
            writes.push_back({profile, input, padded({button(paddle).holding(button(17))})});
        }
    }
}

} // namespace
} // namespace binding_migration

void migrate_weapon_direction_bindings(const std::filesystem::path& config_folder) {
    using namespace binding_migration;
    if (for_each_program_profile(weapon_directions)) {
        save_controls_or_throw(config_folder, "Failed to persist weapon direction binding migration");
    }
}

void migrate_shortcut_bindings(const std::filesystem::path& config_folder) {
    using namespace binding_migration;
    if (for_each_program_profile(shortcut_layout)) {
        save_controls_or_throw(config_folder, "Failed to persist shortcut binding migration");
    }
}

void migrate_character_chord_bindings(const std::filesystem::path& config_folder) {
    using namespace binding_migration;
    if (for_each_program_profile(character_chord)) {
        save_controls_or_throw(config_folder, "Failed to persist character chord migration");
    }
}

void migrate_held_bindings(const std::filesystem::path& config_folder) {
    using namespace binding_migration;
    std::vector<SlotWrite> writes;
    for (int profile = 0; profile < get_input_profile_count(); ++profile) {
        plan_held_bindings(profile, writes);
    }
    for (const SlotWrite& write : writes) {
        for (size_t slot = 0; slot < write.slots.size(); ++slot) {
            set_slot(write.profile, write.input, slot, write.slots[slot]);
        }
    }
    save_controls_or_throw(config_folder, held_bindings_failure);
}

} // namespace app
} // namespace dwg
