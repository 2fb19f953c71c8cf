#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "binding_fixture.hpp"
#include "test_support/fresh_process.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "profile_checks.hpp"
#include "test_fields.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
namespace profiles = gameinput::profiles;

using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;

GameInput input(size_t value) {
    return static_cast<GameInput>(value);
}

using gameinput_test::default_slots;
using gameinput_test::expect_profile_empty;
using gameinput_test::expect_profile_holds_defaults;
using gameinput_test::fill_profile;
using gameinput_test::slots_of;

// Commits `count` players for the duration of a test.
class AssignedPlayers {
public:
    explicit AssignedPlayers(uint64_t count) {
        gameinput::detail::with_player_state([count](gameinput::detail::PlayerState& state) { state.player_count = count; });
    }
    ~AssignedPlayers() {
        gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) { state.player_count = 0; });
    }
};

template <class Call>
void expect_out_of_range(Call call, const std::string& message) {
    gameinput_test::expect_error<std::out_of_range>(call, message);
}

template <class Call>
void expect_invalid_combination(Call call) {
    gameinput_test::expect_error<std::invalid_argument>(call, "Invalid input combination");
}

class ProfileStore : public gameinput_test::ProfileStoreTest {};

TEST_F(ProfileStore, StartsEmptyAndSinglePlayerProfilesComeFirst) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    EXPECT_EQ(profiles::get_input_profile_count(), 0);
    EXPECT_EQ(profiles::get_sp_keyboard_profile_index(), -1);
    EXPECT_EQ(profiles::get_sp_controller_profile_index(), -1);
    for (int player = 0; player < gameinput::max_player_count; ++player) {
        EXPECT_EQ(profiles::get_input_profile_for_player(player, InputDevice::Controller), 0) << player;
        EXPECT_EQ(profiles::get_input_profile_for_player(player, InputDevice::Keyboard), 0) << player;
    }

    profiles::initialize_input_bindings();
    EXPECT_EQ(profiles::get_input_profile_by_key("keyboard_sp"), 0);
    EXPECT_EQ(profiles::get_input_profile_by_key("controller_sp"), 1);
    EXPECT_EQ(profiles::get_input_profile_name(0), "Keyboard (SP)");
    EXPECT_EQ(profiles::get_input_profile_name(1), "Controller (SP)");
    EXPECT_EQ(profiles::get_input_profile_device(0), InputDevice::Keyboard);
    EXPECT_EQ(profiles::get_input_profile_device(1), InputDevice::Controller);
    EXPECT_FALSE(profiles::is_input_profile_custom(0));
    EXPECT_EQ(profiles::get_sp_keyboard_profile_index(), 0);
    EXPECT_EQ(profiles::get_sp_controller_profile_index(), 1);
    EXPECT_EQ(profiles::get_input_profile_for_player(0, InputDevice::Keyboard), 0);
    EXPECT_EQ(profiles::get_input_profile_for_player(0, InputDevice::Controller), 1);
    // Created with every slot empty: the defaults are the controls file's to give.
    expect_profile_empty(0);

    // Adding "keyboard_sp" again, or initialising again, creates nothing.
    EXPECT_EQ(profiles::add_input_profile("keyboard_sp", "Other", InputDevice::Controller, true), 0);
    profiles::set_input_profile_for_player(0, 7, InputDevice::Keyboard);
    profiles::initialize_input_bindings();
    EXPECT_EQ(profiles::get_input_profile_count(), 2);
    EXPECT_EQ(profiles::get_input_profile_name(0), "Keyboard (SP)");
    EXPECT_EQ(profiles::get_input_profile_device(0), InputDevice::Keyboard);
    EXPECT_FALSE(profiles::is_input_profile_custom(0));
    EXPECT_TRUE(profiles::get_indices_for_custom_profiles(InputDevice::Controller).empty());
    EXPECT_EQ(profiles::get_input_profile_for_player(0, InputDevice::Keyboard), 0);
}

TEST_F(ProfileStore, ReAddingAKeyReturnsItsIndexAndChangesNothing) {
    const int count = profiles::get_input_profile_count();
    const int first = profiles::add_input_profile("readd_test", "Pad layout", InputDevice::Controller, false);
    EXPECT_EQ(first, count);
    profiles::set_input_binding(first, GameInput::A, 0, button(5));
    EXPECT_EQ(profiles::add_input_profile("readd_test", "Renamed", InputDevice::Keyboard, true), first);
    EXPECT_EQ(profiles::get_input_profile_count(), count + 1);
    EXPECT_EQ(profiles::get_input_profile_key(first), "readd_test");
    EXPECT_EQ(profiles::get_input_profile_name(first), "Pad layout");
    EXPECT_EQ(profiles::get_input_profile_device(first), InputDevice::Controller);
    EXPECT_FALSE(profiles::is_input_profile_custom(first));
    EXPECT_EQ(profiles::get_input_binding(first, GameInput::A, 0), button(5));
    EXPECT_EQ(profiles::get_input_profile_by_key("readd_test"), first);
    EXPECT_EQ(profiles::get_input_profile_by_key("no such profile"), -1);
}

TEST_F(ProfileStore, CustomProfilesListedPerDevice) {
    const auto keyboards = profiles::get_indices_for_custom_profiles(InputDevice::Keyboard);
    const auto controllers = profiles::get_indices_for_custom_profiles(InputDevice::Controller);
    const int custom_keys = profiles::add_input_profile("custom_keys", "My keys", InputDevice::Keyboard, true);
    const int plain_keys = profiles::add_input_profile("plain_keys", "Keys", InputDevice::Keyboard, false);
    const int custom_pad = profiles::add_input_profile("custom_pad", "My pad", InputDevice::Controller, true);
    const int custom_none = profiles::add_input_profile("custom_none", "Nothing", InputDevice::None, true);
    const int custom_keys_2 = profiles::add_input_profile("custom_keys_2", "More keys", InputDevice::Keyboard, true);

    auto expected_keyboards = keyboards;
    expected_keyboards.push_back(custom_keys);
    expected_keyboards.push_back(custom_keys_2);
    auto expected_controllers = controllers;
    expected_controllers.push_back(custom_pad);
    EXPECT_EQ(profiles::get_indices_for_custom_profiles(InputDevice::Keyboard), expected_keyboards);
    EXPECT_EQ(profiles::get_indices_for_custom_profiles(InputDevice::Controller), expected_controllers);
    EXPECT_TRUE(profiles::get_indices_for_custom_profiles(InputDevice::None).empty());
    EXPECT_TRUE(profiles::is_input_profile_custom(custom_none));
    EXPECT_FALSE(profiles::is_input_profile_custom(plain_keys));
}

TEST_F(ProfileStore, SlotsPastTheFourthAreIgnoredAndReadEmpty) {
    const int profile = profiles::add_input_profile("slot_test", "Slots", InputDevice::Keyboard, false);
    const std::vector<InputField> stored = {key(4), key(5), key(6), key(7)};
    for (size_t slot = 0; slot < 4; ++slot) {
        profiles::set_input_binding(profile, GameInput::A, slot, stored[slot]);
    }
    profiles::set_input_binding(profile, GameInput::A, 4, key(8));
    profiles::set_input_binding(profile, GameInput::A, 1000, key(8));
    EXPECT_EQ(profiles::get_input_binding(profile, GameInput::A, 4), InputField{});
    EXPECT_EQ(profiles::get_input_binding(profile, GameInput::A, SIZE_MAX), InputField{});
    EXPECT_EQ(slots_of(profile, GameInput::A), stored);
    // Nothing spilled into the next action.
    EXPECT_EQ(slots_of(profile, GameInput::B), std::vector<InputField>(4));
}

TEST_F(ProfileStore, ActionsPastTheTableThrow) {
    const int profile = profiles::add_input_profile("range_test", "Range", InputDevice::Keyboard, false);
    const std::string message = "array::at: __n (which is 44) >= _Nm (which is 44)";
    expect_out_of_range([&] { (void)profiles::get_input_binding(profile, GameInput::COUNT, 0); }, message);
    expect_out_of_range([&] { (void)profiles::get_input_binding(profile, GameInput::COUNT, 4); }, message);
    expect_out_of_range([&] { profiles::set_input_binding(profile, GameInput::COUNT, 0, key(4)); }, message);
    // Validity is checked first.
    expect_invalid_combination([&] { profiles::set_input_binding(profile, GameInput::COUNT, 0, key(0)); });
}

TEST_F(ProfileStore, RefusedFieldStoresNothing) {
    const int profile = profiles::add_input_profile("refuse_test", "Refuse", InputDevice::Keyboard, false);
    const InputField ctrl_w = key(26).holding(key(224));
    profiles::set_input_binding(profile, GameInput::A, 0, ctrl_w);
    profiles::set_input_binding(profile, GameInput::A, 1, key(44));

    InputField repeats_main = key(26);
    repeats_main.modifiers[0] = {InputType::Key, 26};
    InputField gap = key(26);
    gap.modifiers[1] = {InputType::Key, 224};
    InputField mixed = button(0);
    mixed.modifiers[0] = {InputType::Key, 224};
    const InputField refused[] = {repeats_main, gap, mixed, key(0), key(512), axis(7), InputField{InputType::None, 3}};
    for (const InputField& field : refused) {
        for (size_t slot = 0; slot < 5; ++slot) {
            SCOPED_TRACE(slot);
            expect_invalid_combination([&] { profiles::set_input_binding(profile, GameInput::A, slot, field); });
        }
    }
    EXPECT_EQ(slots_of(profile, GameInput::A), (std::vector<InputField>{ctrl_w, key(44), {}, {}}));
}

TEST_F(ProfileStore, UnknownProfileIndicesAreRefused) {
    const int count = profiles::get_input_profile_count();
    const std::string past = "input profile " + std::to_string(count) + " does not exist";
    expect_out_of_range([&] { (void)profiles::get_input_binding(count, GameInput::A, 0); }, past);
    expect_out_of_range([&] { profiles::set_input_binding(count, GameInput::A, 0, key(4)); }, past);
    expect_out_of_range([&] { (void)profiles::get_input_profile_key(-1); }, "input profile -1 does not exist");
    expect_out_of_range([&] { (void)profiles::get_input_profile_name(count); }, past);
    expect_out_of_range([&] { gameinput::clear_all_mappings(count); }, past);
    expect_out_of_range([&] { profiles::reset_profile_bindings(-1, InputDevice::Keyboard); },
                        "input profile -1 does not exist");
    EXPECT_EQ(profiles::get_input_profile_count(), count);
}

TEST_F(ProfileStore, PlayerProfileChoices) {
    const int profile = profiles::add_input_profile("player_choice", "Choice", InputDevice::Controller, false);
    profiles::set_input_profile_for_player(127, profile, InputDevice::Controller);
    profiles::set_input_profile_for_player(127, -1, InputDevice::Keyboard);
    profiles::set_input_profile_for_player(127, 3, InputDevice::None);
    EXPECT_EQ(profiles::get_input_profile_for_player(127, InputDevice::Controller), profile);
    EXPECT_EQ(profiles::get_input_profile_for_player(127, InputDevice::Keyboard), -1);
    EXPECT_EQ(profiles::get_input_profile_for_player(127, InputDevice::None), -1);
    expect_out_of_range([] { profiles::set_input_profile_for_player(128, 0, InputDevice::Keyboard); },
                        "player 128 is outside 0..127");
    expect_out_of_range([] { (void)profiles::get_input_profile_for_player(-1, InputDevice::Controller); },
                        "player -1 is outside 0..127");
    profiles::set_input_profile_for_player(127, 0, InputDevice::Controller);
    profiles::set_input_profile_for_player(127, 0, InputDevice::Keyboard);
}

TEST_F(ProfileStore, ClearingBindings) {
    const int profile = profiles::add_input_profile("clear_test", "Clear", InputDevice::Keyboard, false);
    fill_profile(profile, key(30));
    profiles::clear_input_binding(profile, GameInput::B);
    gameinput::clear_mapping(profile, GameInput::Z);
    EXPECT_EQ(slots_of(profile, GameInput::B), std::vector<InputField>(4));
    EXPECT_EQ(slots_of(profile, GameInput::Z), std::vector<InputField>(4));
    EXPECT_EQ(slots_of(profile, GameInput::A), std::vector<InputField>(4, key(30)));

    gameinput::clear_all_mappings(profile);
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        SCOPED_TRACE(action);
        // The four stick directions keep their bindings.
        EXPECT_EQ(slots_of(profile, input(action)), std::vector<InputField>(4, action < 4 ? key(30) : InputField{}));
    }
}

TEST_F(ProfileStore, ResetOneAction) {
    const int profile = profiles::add_input_profile("reset_one", "Reset", InputDevice::Controller, false);
    fill_profile(profile, button(20));
    profiles::reset_input_binding(profile, InputDevice::Controller, GameInput::C_UP);
    EXPECT_EQ(slots_of(profile, GameInput::C_UP), (std::vector<InputField>{axis(-4), button(8), {}, {}}));
    profiles::reset_input_binding(profile, InputDevice::Controller, GameInput::JUMP);
    EXPECT_EQ(slots_of(profile, GameInput::JUMP), std::vector<InputField>(4));
    // The device given decides the defaults, not the profile's own device.
    profiles::reset_input_binding(profile, InputDevice::Keyboard, GameInput::A);
    EXPECT_EQ(slots_of(profile, GameInput::A), (std::vector<InputField>{key(44), {}, {}, {}}));
    profiles::reset_input_binding(profile, InputDevice::None, GameInput::B);
    EXPECT_EQ(slots_of(profile, GameInput::B), std::vector<InputField>(4));
    EXPECT_EQ(slots_of(profile, GameInput::C_DOWN), std::vector<InputField>(4, button(20)));
}

TEST_F(ProfileStore, ResetWholeProfiles) {
    profiles::initialize_input_bindings();
    const int keyboard_sp = profiles::get_sp_keyboard_profile_index();
    const int controller_sp = profiles::get_sp_controller_profile_index();
    const int mp_player_1 = profiles::get_or_create_mp_keyboard_profile_index(1);
    const int mp_player_5 = profiles::get_or_create_mp_keyboard_profile_index(5);
    const AssignedPlayers assigned(3); // players 0..2

    fill_profile(keyboard_sp, key(30));
    fill_profile(controller_sp, button(20));
    fill_profile(mp_player_1, key(31));
    fill_profile(mp_player_5, key(32));

    profiles::reset_profile_bindings(keyboard_sp, InputDevice::Keyboard);
    expect_profile_holds_defaults(keyboard_sp, InputDevice::Keyboard);
    profiles::reset_profile_bindings(controller_sp, InputDevice::Controller);
    expect_profile_holds_defaults(controller_sp, InputDevice::Controller);
    // An assigned player's multiplayer keyboard profile has no defaults: it is emptied.
    profiles::reset_profile_bindings(mp_player_1, InputDevice::Keyboard);
    expect_profile_empty(mp_player_1);
    // Player 5 is not assigned: its profile takes the keyboard defaults like any other.
    profiles::reset_profile_bindings(mp_player_5, InputDevice::Keyboard);
    expect_profile_holds_defaults(mp_player_5, InputDevice::Keyboard);
    // Reset as a controller, the assigned player's profile takes the controller defaults.
    profiles::reset_profile_bindings(mp_player_1, InputDevice::Controller);
    expect_profile_holds_defaults(mp_player_1, InputDevice::Controller);

    const int custom = profiles::add_input_profile("reset_all", "All", InputDevice::Keyboard, true);
    fill_profile(custom, key(33));
    gameinput::assign_all_mappings(custom, InputDevice::Controller);
    expect_profile_holds_defaults(custom, InputDevice::Controller);
}

TEST_F(ProfileStore, MultiplayerKeyboardProfiles) {
    EXPECT_EQ(profiles::get_mp_keyboard_profile_key(0), "keyboard_mp_player_0");
    EXPECT_EQ(profiles::get_mp_keyboard_profile_name(0), "Keyboard (Player 1)");
    EXPECT_EQ(profiles::get_mp_keyboard_profile_key(127), "keyboard_mp_player_127");
    EXPECT_EQ(profiles::get_mp_keyboard_profile_name(127), "Keyboard (Player 128)");

    const int count = profiles::get_input_profile_count();
    const int player_2 = profiles::get_or_create_mp_keyboard_profile_index(2);
    EXPECT_EQ(profiles::get_input_profile_count(), count + 1);
    EXPECT_EQ(profiles::get_input_profile_key(player_2), "keyboard_mp_player_2");
    EXPECT_EQ(profiles::get_input_profile_name(player_2), "Keyboard (Player 3)");
    EXPECT_EQ(profiles::get_input_profile_device(player_2), InputDevice::Keyboard);
    EXPECT_FALSE(profiles::is_input_profile_custom(player_2));
    expect_profile_empty(player_2);
    profiles::set_input_binding(player_2, GameInput::A, 0, key(4));
    EXPECT_EQ(profiles::get_or_create_mp_keyboard_profile_index(2), player_2);
    EXPECT_EQ(profiles::get_input_profile_count(), count + 1);
    EXPECT_EQ(profiles::get_input_binding(player_2, GameInput::A, 0), key(4));
}

TEST_F(ProfileStore, RefusedDefaultKeepsWhatWasStoredBefore) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    // A default that breaks the binding rules (a modifier repeating its key) is refused when it is
    // stored; the actions before it keep the defaults already stored.
    InputField broken = key(4);
    broken.modifiers[0] = {InputType::Key, 4};
    gameinput::set_default_mapping_for_keyboard(GameInput::JUMP, {broken});
    const int profile = profiles::add_input_profile("broken_defaults", "Broken", InputDevice::Keyboard, false);
    fill_profile(profile, key(30));
    expect_invalid_combination([&] { gameinput::assign_all_mappings(profile, InputDevice::Keyboard); });
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        SCOPED_TRACE(action);
        const GameInput current = input(action);
        if (current < GameInput::JUMP) {
            EXPECT_EQ(slots_of(profile, current), default_slots(InputDevice::Keyboard, current));
        } else {
            EXPECT_EQ(slots_of(profile, current), std::vector<InputField>(4, key(30)));
        }
    }
}

} // namespace
