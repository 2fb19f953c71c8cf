#pragma once

// The menu key map: the six menu actions, each tied to one game input of the menu bindings, one
// SDL key and one engine key. Back, tab-left and tab-right sit on F15 to F17, which ordinary
// keyboards lack: those actions reach the UI through the bound menu inputs only, and prompts that
// show keys treat the three keys as fake-mapped.

#include "vorezadi/event.hpp"

#include <gameinput/game_input.hpp>
#include <uikit/input.hpp>

#include <cstdint>
#include <unordered_map>

namespace vorezadi::menu_action_mapping {

struct key_map {
    MenuAction action;
    gameinput::GameInput input;
    int32_t sdl_keycode;
    uikit::KeyIdentifier rml_key;
};

inline constexpr key_map accept{MenuAction::Accept, gameinput::GameInput::ACCEPT_MENU, 0x0D, uikit::key_return};
inline constexpr key_map apply{MenuAction::Apply, gameinput::GameInput::APPLY_MENU, 0x66, uikit::key_f_letter};
inline constexpr key_map back{MenuAction::Back, gameinput::GameInput::BACK_MENU, 0x4000006A, uikit::key_f15};
inline constexpr key_map toggle{MenuAction::Toggle, gameinput::GameInput::TOGGLE_MENU, 0x1B, uikit::key_escape};
inline constexpr key_map tab_left{MenuAction::TabLeft, gameinput::GameInput::TAB_LEFT_MENU, 0x4000006B,
                                  static_cast<uikit::KeyIdentifier>(uikit::key_f15 + 1)};
inline constexpr key_map tab_right{MenuAction::TabRight, gameinput::GameInput::TAB_RIGHT_MENU, 0x4000006C,
                                   static_cast<uikit::KeyIdentifier>(uikit::key_f15 + 2)};

// One row per engine key.
inline const std::unordered_map<uikit::KeyIdentifier, key_map> rml_key_to_action{
    {accept.rml_key, accept},     {apply.rml_key, apply},       {back.rml_key, back},
    {toggle.rml_key, toggle},     {tab_left.rml_key, tab_left}, {tab_right.rml_key, tab_right},
};

// The action of the key's row; MenuAction::None for a key without one.
MenuAction menu_action_from_rml_key(uikit::KeyIdentifier key);
// The game input of the action's row; GameInput::COUNT (no input) for an action without one.
gameinput::GameInput game_input_from_menu_action(MenuAction action);
// True for the SDL scancodes of F15, F16 and F17.
bool is_sdl_input_fake_mapped(int scancode);

} // namespace vorezadi::menu_action_mapping
