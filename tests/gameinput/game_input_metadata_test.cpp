#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "gameinput/game_input.hpp"
#include "test_fields.hpp"

namespace {

using gameinput::GameInput;

GameInput input(uint32_t value) {
    return static_cast<GameInput>(value);
}

TEST(GameInputMetadata, NamesOfEveryAction) {
    const struct {
        const char* enum_name;
        const char* display_name;
    } rows[] = {
        {"Y_AXIS_POS", "Up"}, {"Y_AXIS_NEG", "Down"}, {"X_AXIS_NEG", "Left"}, {"X_AXIS_POS", "Right"},
        {"A", "A"}, {"B", "B"}, {"Z", "Z"}, {"L", "L"}, {"R", "R"}, {"START", "Start"},
        {"C_UP", "C Up"}, {"C_DOWN", "C Down"}, {"C_LEFT", "C Left"}, {"C_RIGHT", "C Right"},
        {"DPAD_UP", "D-Pad Up"}, {"DPAD_DOWN", "D-Pad Down"}, {"DPAD_LEFT", "D-Pad Left"},
        {"DPAD_RIGHT", "D-Pad Right"}, {"JUMP", "Jump / Stand"}, {"CROUCH", "Crouch"}, {"SPRINT", "Sprint"},
        {"QUICK_SWITCH", "Quick Character Switch"}, {"SAVE_STATE", "Save State"},
        {"RESTORE_STATE", "Restore State"}, {"INTERACT", "Interact"},
        {"QUICK_SWITCH_MODIFIER", "Shortcut Modifier"}, {"WEAPON_SLOT_1", "Weapon Slot 1 / Up"},
        {"WEAPON_SLOT_2", "Weapon Slot 2 / Right"}, {"WEAPON_SLOT_3", "Weapon Slot 3 / Down"},
        {"WEAPON_SLOT_4", "Weapon Slot 4 / Left"}, {"QUICK_GRENADE", "Quick Grenade"},
        {"TOGGLE_MENU", "Toggle Menu"}, {"ACCEPT_MENU", "Accept (Menu)"}, {"BACK_MENU", "Back (Menu)"},
        {"APPLY_MENU", "Apply (Menu)"}, {"TAB_LEFT_MENU", "Tab Left (Menu)"},
        {"TAB_RIGHT_MENU", "Tab Right (Menu)"}, {"TOGGLE_VISUALS", "Toggle Enhanced Textures"},
        {"ASSIGN_WEAPON_SLOT_1", "Assign Weapon Slot 1 / Up"},
        {"ASSIGN_WEAPON_SLOT_2", "Assign Weapon Slot 2 / Right"},
        {"ASSIGN_WEAPON_SLOT_3", "Assign Weapon Slot 3 / Down"},
        {"ASSIGN_WEAPON_SLOT_4", "Assign Weapon Slot 4 / Left"}, {"ASSIGN_THROWABLE", "Assign Quick Throwable"},
        {"QUICK_SWITCH_STICKS", "Character Switch (Stick Clicks)"},
    };
    ASSERT_EQ(std::size(rows), gameinput::game_input_count);
    for (uint32_t value = 0; value < std::size(rows); ++value) {
        SCOPED_TRACE(rows[value].enum_name);
        EXPECT_EQ(gameinput::get_game_input_enum_name(input(value)), rows[value].enum_name);
        EXPECT_EQ(gameinput::get_game_input_name(input(value)), rows[value].display_name);
    }
}

TEST(GameInputMetadata, DescriptionsOnlyForMenuActions) {
    const auto defaults = gameinput::get_default_game_input_descriptions();
    for (uint32_t value = 0; value < gameinput::game_input_count; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(defaults[value].empty(), value < 31 || value > 36);
        EXPECT_EQ(gameinput::get_game_input_description(input(value)), defaults[value]);
    }
    EXPECT_EQ(defaults[31], "Open or close this configuration menu from in game.");
    EXPECT_EQ(defaults[33], "In the recomp interface, returns to the header or backs out to a previous menu.");
    EXPECT_EQ(defaults[36],
              "In the recomp interface, switches the active tab to the one on the right of the current tab.");
}

TEST(GameInputMetadata, SettersReplaceNamesAndDescriptions) {
    gameinput::set_game_input_name(GameInput::QUICK_GRENADE, "Throw");
    gameinput::set_game_input_description(GameInput::QUICK_GRENADE, "Throws the selected grenade.");
    EXPECT_EQ(gameinput::get_game_input_name(GameInput::QUICK_GRENADE), "Throw");
    EXPECT_EQ(gameinput::get_game_input_description(GameInput::QUICK_GRENADE), "Throws the selected grenade.");
    // The built-in texts and the enum name are untouched.
    EXPECT_EQ(gameinput::get_default_game_input_descriptions()[30], "");
    EXPECT_EQ(gameinput::get_game_input_enum_name(GameInput::QUICK_GRENADE), "QUICK_GRENADE");
    gameinput::set_game_input_name(GameInput::QUICK_GRENADE, "Quick Grenade");
    gameinput::set_game_input_description(GameInput::QUICK_GRENADE, "");
}

TEST(GameInputMetadata, AccessorsRefuseActionsPastTheTable) {
    const std::string message = "array::at: __n (which is 44) >= _Nm (which is 44)";
    const struct {
        const char* what;
        void (*call)();
    } rows[] = {
        {"get name", [] { (void)gameinput::get_game_input_name(GameInput::COUNT); }},
        {"set name", [] { gameinput::set_game_input_name(GameInput::COUNT, "x"); }},
        {"get description", [] { (void)gameinput::get_game_input_description(GameInput::COUNT); }},
        {"set description", [] { gameinput::set_game_input_description(GameInput::COUNT, "x"); }},
        {"get enum name", [] { (void)gameinput::get_game_input_enum_name(GameInput::COUNT); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gameinput_test::expect_error<std::out_of_range>(row.call, message);
    }
    gameinput_test::expect_error<std::out_of_range>([] { (void)gameinput::get_game_input_name(input(0x80000000u)); },
                                                    "array::at: __n (which is 2147483648) >= _Nm (which is 44)");
}

TEST(GameInputMetadata, ClearableAndMenuFlags) {
    for (uint32_t value = 0; value < 50; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(gameinput::get_game_input_clearable(input(value)), value != 31 && value != 32);
        EXPECT_EQ(gameinput::get_game_input_is_menu(input(value)), value >= 31 && value <= 36);
    }
    EXPECT_TRUE(gameinput::get_game_input_clearable(input(0xFFFFFFFFu)));
    EXPECT_FALSE(gameinput::get_game_input_is_menu(input(0xFFFFFFFFu)));
}

TEST(GameInputMetadata, DisabledSet) {
    EXPECT_FALSE(gameinput::get_game_input_disabled(GameInput::INTERACT));
    gameinput::set_game_input_disabled(GameInput::INTERACT, true);
    gameinput::set_game_input_disabled(GameInput::INTERACT, true);
    gameinput::set_game_input_disabled(GameInput::QUICK_SWITCH_STICKS, true);
    EXPECT_TRUE(gameinput::get_game_input_disabled(GameInput::INTERACT));
    EXPECT_TRUE(gameinput::get_game_input_disabled(GameInput::QUICK_SWITCH_STICKS));
    EXPECT_FALSE(gameinput::get_game_input_disabled(GameInput::QUICK_SWITCH));
    gameinput::set_game_input_disabled(GameInput::INTERACT, false);
    EXPECT_FALSE(gameinput::get_game_input_disabled(GameInput::INTERACT));
    // Removing an absent action changes nothing.
    gameinput::set_game_input_disabled(GameInput::INTERACT, false);
    EXPECT_FALSE(gameinput::get_game_input_disabled(GameInput::INTERACT));
    EXPECT_TRUE(gameinput::get_game_input_disabled(GameInput::QUICK_SWITCH_STICKS));
    gameinput::set_game_input_disabled(GameInput::QUICK_SWITCH_STICKS, false);
    // Unknown actions are never disabled.
    gameinput::set_game_input_disabled(GameInput::COUNT, true);
    gameinput::set_game_input_disabled(input(64), true);
    EXPECT_FALSE(gameinput::get_game_input_disabled(GameInput::COUNT));
    EXPECT_FALSE(gameinput::get_game_input_disabled(input(64)));
    for (uint32_t value = 0; value < gameinput::game_input_count; ++value) {
        EXPECT_FALSE(gameinput::get_game_input_disabled(input(value))) << value;
    }
}

} // namespace
