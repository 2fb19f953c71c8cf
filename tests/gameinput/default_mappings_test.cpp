#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/fresh_process.hpp"
#include "gameinput/game_input.hpp"
#include "test_fields.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;

using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;

struct DefaultRow {
    GameInput input;
    std::vector<InputField> keyboard;
    std::vector<InputField> controller;
};

TEST(DefaultMappings, BuiltInTable) {
    const std::vector<DefaultRow> rows = {
        {GameInput::Y_AXIS_POS, {key(26)}, {axis(-2)}},
        {GameInput::Y_AXIS_NEG, {key(22)}, {axis(2)}},
        {GameInput::X_AXIS_NEG, {key(4)}, {axis(-1)}},
        {GameInput::X_AXIS_POS, {key(7)}, {axis(1)}},
        {GameInput::A, {key(44)}, {button(0)}},
        {GameInput::B, {key(225)}, {button(2)}},
        {GameInput::Z, {key(20)}, {axis(5)}},
        {GameInput::L, {key(8)}, {button(9)}},
        {GameInput::R, {key(21)}, {axis(6)}},
        {GameInput::START, {key(40)}, {button(6)}},
        {GameInput::C_UP, {key(82)}, {axis(-4), button(8)}},
        {GameInput::C_DOWN, {key(81)}, {axis(4), button(10)}},
        {GameInput::C_LEFT, {key(80)}, {axis(-3), button(3)}},
        {GameInput::C_RIGHT, {key(79)}, {axis(3), button(1)}},
        {GameInput::DPAD_UP, {key(12)}, {button(11)}},
        {GameInput::DPAD_DOWN, {key(14)}, {button(12)}},
        {GameInput::DPAD_LEFT, {key(13)}, {button(13)}},
        {GameInput::DPAD_RIGHT, {key(15)}, {button(14)}},
        {GameInput::TOGGLE_MENU, {key(41)}, {button(4)}},
        {GameInput::ACCEPT_MENU, {key(40)}, {button(0)}},
        {GameInput::BACK_MENU, {key(106)}, {button(2)}},
        {GameInput::APPLY_MENU, {key(9)}, {button(3), button(6)}},
        {GameInput::TAB_LEFT_MENU, {key(107)}, {button(9)}},
        {GameInput::TAB_RIGHT_MENU, {key(108)}, {button(10)}},
    };
    std::vector<bool> listed(gameinput::game_input_count, false);
    for (const DefaultRow& row : rows) {
        SCOPED_TRACE(gameinput::get_game_input_enum_name(row.input));
        EXPECT_EQ(gameinput::get_default_mapping_for_input(InputDevice::Keyboard, row.input), row.keyboard);
        EXPECT_EQ(gameinput::get_default_mapping_for_input(InputDevice::Controller, row.input), row.controller);
        listed[static_cast<size_t>(row.input)] = true;
    }
    for (size_t value = 0; value < gameinput::game_input_count; ++value) {
        if (listed[value]) {
            continue;
        }
        const auto input = static_cast<GameInput>(value);
        SCOPED_TRACE(gameinput::get_game_input_enum_name(input));
        EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::Keyboard, input).empty());
        EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::Controller, input).empty());
    }
    EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::None, GameInput::A).empty());
    EXPECT_TRUE(gameinput::get_default_mapping_for_input(static_cast<InputDevice>(7), GameInput::A).empty());
}

void expect_locked(void (*setter)(GameInput, const std::vector<InputField>&), GameInput input) {
    gameinput_test::expect_error<std::runtime_error>([&] { setter(input, {key(5)}); },
                                                     "Cannot set default mapping after it has been used.");
}

TEST(DefaultMappings, ReplacedUntilTheFirstLookup) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    // Before any lookup the application may replace and add defaults (more than four are kept).
    const std::vector<InputField> jump = {key(44), key(5), key(6), key(7), key(8)};
    gameinput::set_default_mapping_for_keyboard(GameInput::JUMP, jump);
    gameinput::set_default_mapping_for_controller(GameInput::A, {button(1)});
    gameinput::set_default_mapping_for_controller(GameInput::JUMP, {});

    // A lookup with no device at all still freezes the defaults.
    EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::None, GameInput::A).empty());
    expect_locked(gameinput::set_default_mapping_for_keyboard, GameInput::JUMP);
    expect_locked(gameinput::set_default_mapping_for_controller, GameInput::A);
    expect_locked(gameinput::set_default_mapping_for_keyboard, GameInput::CROUCH);

    EXPECT_EQ(gameinput::get_default_mapping_for_input(InputDevice::Keyboard, GameInput::JUMP), jump);
    EXPECT_EQ(gameinput::get_default_mapping_for_input(InputDevice::Controller, GameInput::A),
              std::vector<InputField>{button(1)});
    EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::Controller, GameInput::JUMP).empty());
    EXPECT_TRUE(gameinput::get_default_mapping_for_input(InputDevice::Keyboard, GameInput::CROUCH).empty());
    // The keyboard defaults of A were not touched.
    EXPECT_EQ(gameinput::get_default_mapping_for_input(InputDevice::Keyboard, GameInput::A),
              std::vector<InputField>{key(44)});
}

TEST(DefaultMappings, ReferencesStayValid) {
    const std::vector<InputField>& first = gameinput::get_default_mapping_for_input(InputDevice::Controller, GameInput::C_UP);
    const std::vector<InputField>& again = gameinput::get_default_mapping_for_input(InputDevice::Controller, GameInput::C_UP);
    EXPECT_EQ(&first, &again);
    const std::vector<InputField>& none_a = gameinput::get_default_mapping_for_input(InputDevice::None, GameInput::A);
    const std::vector<InputField>& jump = gameinput::get_default_mapping_for_input(InputDevice::Keyboard, GameInput::JUMP);
    EXPECT_EQ(&none_a, &jump); // one shared empty list
}

} // namespace
