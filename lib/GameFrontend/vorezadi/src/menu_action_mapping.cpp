#include "vorezadi/menu_action_mapping.hpp"

namespace vorezadi::menu_action_mapping {

namespace {

constexpr int scancode_f15 = 106;
constexpr int scancode_f17 = 108;

} // namespace

MenuAction menu_action_from_rml_key(uikit::KeyIdentifier key) {
    const auto row = rml_key_to_action.find(key);
    return row != rml_key_to_action.end() ? row->second.action : MenuAction::None;
}

gameinput::GameInput game_input_from_menu_action(MenuAction action) {
    for (const auto& [key, row] : rml_key_to_action) {
        if (row.action == action) {
            return row.input;
        }
    }
    return gameinput::GameInput::COUNT;
}

bool is_sdl_input_fake_mapped(int scancode) { return scancode >= scancode_f15 && scancode <= scancode_f17; }

} // namespace vorezadi::menu_action_mapping
