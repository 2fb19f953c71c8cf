#include "gameinput/game_input.hpp"

#include <atomic>

namespace gameinput {

namespace {

using NameTable = std::array<std::string, game_input_count>;

const NameTable& enum_names() {
    static const NameTable names{
        "Y_AXIS_POS", "Y_AXIS_NEG", "X_AXIS_NEG", "X_AXIS_POS", "A", "B", "Z", "L", "R", "START",
        "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
        "JUMP", "CROUCH", "SPRINT", "QUICK_SWITCH", "SAVE_STATE", "RESTORE_STATE", "INTERACT",
        "QUICK_SWITCH_MODIFIER", "WEAPON_SLOT_1", "WEAPON_SLOT_2", "WEAPON_SLOT_3", "WEAPON_SLOT_4",
        "QUICK_GRENADE", "TOGGLE_MENU", "ACCEPT_MENU", "BACK_MENU", "APPLY_MENU", "TAB_LEFT_MENU",
        "TAB_RIGHT_MENU", "TOGGLE_VISUALS", "ASSIGN_WEAPON_SLOT_1", "ASSIGN_WEAPON_SLOT_2",
        "ASSIGN_WEAPON_SLOT_3", "ASSIGN_WEAPON_SLOT_4", "ASSIGN_THROWABLE", "QUICK_SWITCH_STICKS",
    };
    return names;
}

NameTable& display_names() {
    static NameTable names{
        "Up", "Down", "Left", "Right", "A", "B", "Z", "L", "R", "Start",
        "C Up", "C Down", "C Left", "C Right", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
        "Jump / Stand", "Crouch", "Sprint", "Quick Character Switch", "Save State", "Restore State",
        "Interact", "Shortcut Modifier", "Weapon Slot 1 / Up", "Weapon Slot 2 / Right",
        "Weapon Slot 3 / Down", "Weapon Slot 4 / Left", "Quick Grenade", "Toggle Menu",
        "Accept (Menu)", "Back (Menu)", "Apply (Menu)", "Tab Left (Menu)", "Tab Right (Menu)",
        "Toggle Enhanced Textures", "Assign Weapon Slot 1 / Up", "Assign Weapon Slot 2 / Right",
        "Assign Weapon Slot 3 / Down", "Assign Weapon Slot 4 / Left", "Assign Quick Throwable",
        "Character Switch (Stick Clicks)",
    };
    return names;
}

NameTable& descriptions() {
    static NameTable texts = get_default_game_input_descriptions();
    return texts;
}

// One bit per action: the settings may hide actions while the guest thread claims chords.
std::atomic<uint64_t> disabled_inputs{0};

size_t index_of(GameInput input) {
    return static_cast<size_t>(input);
}

} // namespace

const std::string& get_game_input_name(GameInput input) {
    return display_names().at(index_of(input));
}

void set_game_input_name(GameInput input, std::string name) {
    display_names().at(index_of(input)) = std::move(name);
}

const std::string& get_game_input_description(GameInput input) {
    return descriptions().at(index_of(input));
}

void set_game_input_description(GameInput input, std::string description) {
    descriptions().at(index_of(input)) = std::move(description);
}

const std::string& get_game_input_enum_name(GameInput input) {
    return enum_names().at(index_of(input));
}

std::array<std::string, game_input_count> get_default_game_input_descriptions() {
    std::array<std::string, game_input_count> texts;
    texts[index_of(GameInput::TOGGLE_MENU)] = "Open or close this configuration menu from in game.";
    texts[index_of(GameInput::ACCEPT_MENU)] =
        "In the recomp interface, performs the action for the currently highlighted item. Like pressing a "
        "button, or toggling a switch.";
    texts[index_of(GameInput::BACK_MENU)] =
        "In the recomp interface, returns to the header or backs out to a previous menu.";
    texts[index_of(GameInput::APPLY_MENU)] =
        "In the recomp interface, if changes are made to a configuration that requires applying your "
        "settings, this will apply the current changes.";
    texts[index_of(GameInput::TAB_LEFT_MENU)] =
        "In the recomp interface, switches the active tab to the one on the left of the current tab.";
    texts[index_of(GameInput::TAB_RIGHT_MENU)] =
        "In the recomp interface, switches the active tab to the one on the right of the current tab.";
    return texts;
}

bool get_game_input_disabled(GameInput input) {
    const size_t index = index_of(input);
    return index < game_input_count && (disabled_inputs.load(std::memory_order_relaxed) >> index & 1) != 0;
}

void set_game_input_disabled(GameInput input, bool disabled) {
    const size_t index = index_of(input);
    if (index >= game_input_count) {
        return;
    }
    const uint64_t bit = uint64_t{1} << index;
    if (disabled) {
        disabled_inputs.fetch_or(bit, std::memory_order_relaxed);
    } else {
        disabled_inputs.fetch_and(~bit, std::memory_order_relaxed);
    }
}

bool get_game_input_clearable(GameInput input) {
    return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU;
}

bool get_game_input_is_menu(GameInput input) {
    return input >= GameInput::TOGGLE_MENU && input <= GameInput::TAB_RIGHT_MENU;
}

} // namespace gameinput
