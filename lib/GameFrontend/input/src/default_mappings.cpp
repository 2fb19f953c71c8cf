#include "gameinput/game_input.hpp"

#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace gameinput {

namespace {

using MappingTable = std::unordered_map<GameInput, std::vector<InputField>>;

InputField key(int32_t scancode) {
    return InputField{InputType::Key, scancode};
}
InputField button(int32_t id) {
    return InputField{InputType::ControllerButton, id};
}
InputField axis(int32_t id) {
    return InputField{InputType::ControllerAxis, id};
}

struct DefaultMappings {
    // Guards every field. A leaf: nothing else is locked while it is held. Once `used` is set the
    // tables never change again, so the references handed out stay valid without the lock.
    std::mutex mutex;
    bool used = false;
    MappingTable keyboard{
        {GameInput::Y_AXIS_POS, {key(26)}},   {GameInput::Y_AXIS_NEG, {key(22)}},
        {GameInput::X_AXIS_NEG, {key(4)}},    {GameInput::X_AXIS_POS, {key(7)}},
        {GameInput::A, {key(44)}},            {GameInput::B, {key(225)}},
        {GameInput::Z, {key(20)}},            {GameInput::L, {key(8)}},
        {GameInput::R, {key(21)}},            {GameInput::START, {key(40)}},
        {GameInput::C_UP, {key(82)}},         {GameInput::C_DOWN, {key(81)}},
        {GameInput::C_LEFT, {key(80)}},       {GameInput::C_RIGHT, {key(79)}},
        {GameInput::DPAD_UP, {key(12)}},      {GameInput::DPAD_DOWN, {key(14)}},
        {GameInput::DPAD_LEFT, {key(13)}},    {GameInput::DPAD_RIGHT, {key(15)}},
        {GameInput::TOGGLE_MENU, {key(41)}},  {GameInput::ACCEPT_MENU, {key(40)}},
        {GameInput::BACK_MENU, {key(106)}},   {GameInput::APPLY_MENU, {key(9)}},
        {GameInput::TAB_LEFT_MENU, {key(107)}}, {GameInput::TAB_RIGHT_MENU, {key(108)}},
    };
    MappingTable controller{
        {GameInput::Y_AXIS_POS, {axis(-2)}},  {GameInput::Y_AXIS_NEG, {axis(2)}},
        {GameInput::X_AXIS_NEG, {axis(-1)}},  {GameInput::X_AXIS_POS, {axis(1)}},
        {GameInput::A, {button(0)}},          {GameInput::B, {button(2)}},
        {GameInput::Z, {axis(5)}},            {GameInput::L, {button(9)}},
        {GameInput::R, {axis(6)}},            {GameInput::START, {button(6)}},
        {GameInput::C_UP, {axis(-4), button(8)}},   {GameInput::C_DOWN, {axis(4), button(10)}},
        {GameInput::C_LEFT, {axis(-3), button(3)}}, {GameInput::C_RIGHT, {axis(3), button(1)}},
        {GameInput::DPAD_UP, {button(11)}},   {GameInput::DPAD_DOWN, {button(12)}},
        {GameInput::DPAD_LEFT, {button(13)}}, {GameInput::DPAD_RIGHT, {button(14)}},
        {GameInput::TOGGLE_MENU, {button(4)}}, {GameInput::ACCEPT_MENU, {button(0)}},
        {GameInput::BACK_MENU, {button(2)}},  {GameInput::APPLY_MENU, {button(3), button(6)}},
        {GameInput::TAB_LEFT_MENU, {button(9)}}, {GameInput::TAB_RIGHT_MENU, {button(10)}},
    };
};

DefaultMappings& defaults() {
    static DefaultMappings mappings;
    return mappings;
}

void set_default(MappingTable DefaultMappings::*table, GameInput input, const std::vector<InputField>& mapping) {
    DefaultMappings& state = defaults();
    std::lock_guard lock(state.mutex);
    if (state.used) {
        throw std::runtime_error("Cannot set default mapping after it has been used.");
    }
    (state.*table)[input] = mapping;
}

} // namespace

const std::vector<InputField>& get_default_mapping_for_input(InputDevice device, GameInput input) {
    static const std::vector<InputField> no_mapping;
    DefaultMappings& state = defaults();
    std::lock_guard lock(state.mutex);
    state.used = true;
    const MappingTable* table = device == InputDevice::Controller ? &state.controller
                                : device == InputDevice::Keyboard ? &state.keyboard
                                                                  : nullptr;
    if (table == nullptr) {
        return no_mapping;
    }
    const auto found = table->find(input);
    return found == table->end() ? no_mapping : found->second;
}

void set_default_mapping_for_keyboard(GameInput input, const std::vector<InputField>& mapping) {
    set_default(&DefaultMappings::keyboard, input, mapping);
}

void set_default_mapping_for_controller(GameInput input, const std::vector<InputField>& mapping) {
    set_default(&DefaultMappings::controller, input, mapping);
}

} // namespace gameinput
