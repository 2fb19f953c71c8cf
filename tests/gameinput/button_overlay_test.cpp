#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "input_fixture.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::InputAtom;
using gameinput::InputAtomState;
using gameinput::InputType;
using gameinput_test::button;
using gameinput_test::InputStateTest;
using gameinput_test::VirtualPad;

constexpr uint16_t handheld_vendor = 0x28DE;
constexpr uint16_t handheld_product = 0x1205;
constexpr uint16_t launcher_pad = 0x11FF;
constexpr int32_t none = -2;
constexpr uint32_t grip_bit = 1u << SDL_CONTROLLER_BUTTON_PADDLE1; // button 16

InputAtomState grip_atom(SDL_JoystickID instance) {
    return gameinput_test::atom_state(instance, InputAtom{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_PADDLE1});
}

bool grip_held(int player = 0) {
    return gameinput::get_input_digital(player, button(SDL_CONTROLLER_BUTTON_PADDLE1));
}

using ButtonOverlay = InputStateTest;

TEST_F(ButtonOverlay, TargetIsTheOneConnectedControllerOfTheModel) {
    struct Pad {
        uint16_t vendor;
        uint16_t product;
    };
    struct Row {
        const char* what;
        std::vector<Pad> pads;
        uint16_t vendor;
        uint16_t product;
        int expected; // index into pads, or -1 for none
    };
    const std::vector<Row> rows = {
        {"one matching pad", {{0x045E, 0x0B13}, {0x1111, 0x2222}}, 0x1111, 0x2222, 1},
        {"no matching pad", {{0x045E, 0x0B13}}, 0x1111, 0x2222, -1},
        {"same vendor, other product", {{0x1111, 0x3333}}, 0x1111, 0x2222, -1},
        {"two handhelds", {{handheld_vendor, handheld_product}, {handheld_vendor, handheld_product}}, handheld_vendor, handheld_product, -1},
        {"handheld seen through its launcher's pad", {{0x045E, 0x0B13}, {handheld_vendor, launcher_pad}}, handheld_vendor, handheld_product, 1},
        {"handheld itself over the launcher's pad", {{handheld_vendor, launcher_pad}, {handheld_vendor, handheld_product}}, handheld_vendor,
         handheld_product, 1},
        {"two launcher pads", {{handheld_vendor, launcher_pad}, {handheld_vendor, launcher_pad}}, handheld_vendor, handheld_product, -1},
        {"the launcher's pad stands in for the handheld only", {{handheld_vendor, launcher_pad}}, handheld_vendor, 0x1234, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gameinput_test::reset_input_state();
        std::vector<std::unique_ptr<VirtualPad>> pads;
        for (const Pad& pad : row.pads) {
            pads.push_back(std::make_unique<VirtualPad>(pad.vendor, pad.product, "Overlay Pad"));
            ASSERT_NE(gameinput::register_controller_device(pads.back()->device_index()), nullptr);
        }
        gameinput::set_controller_button_overlay(row.vendor, row.product, grip_bit, 0);
        const int32_t expected = row.expected < 0 ? none : pads[static_cast<size_t>(row.expected)]->instance();
        EXPECT_EQ(gameinput::controller_overlay_source(), expected);
        if (row.expected >= 0) {
            EXPECT_TRUE(gameinput::controller_button_is_overlaid(expected, SDL_CONTROLLER_BUTTON_PADDLE1));
            EXPECT_FALSE(gameinput::controller_button_is_overlaid(expected, SDL_CONTROLLER_BUTTON_A));
        }
        gameinput::set_controller_button_overlay(row.vendor, row.product, 0, 0);
        EXPECT_EQ(gameinput::controller_overlay_source(), none); // switched off
        gameinput_test::reset_input_state();
    }
}

TEST_F(ButtonOverlay, ButtonHeldWhenSwitchedOnStaysBlockedUntilReleased) {
    VirtualPad pad(0x1111, 0x2222, "Grip Pad");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, grip_bit);
    EXPECT_EQ(grip_atom(pad.instance()), (InputAtomState{1.0f, 0, 0, gameinput::claim_blocked}));
    EXPECT_FALSE(grip_held());
    EXPECT_TRUE(gameinput::input_field_blocked(0, button(SDL_CONTROLLER_BUTTON_PADDLE1)));

    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0);
    EXPECT_FALSE(grip_held());
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, grip_bit);
    EXPECT_TRUE(grip_held());
    const InputAtomState pressed = grip_atom(pad.instance());
    EXPECT_EQ(pressed.claim, 0);
    EXPECT_NE(pressed.press_stamp, 0u);
    EXPECT_EQ(pressed.touch_stamp, pressed.press_stamp);
    // Pressed bits outside the mask are dropped.
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0xFFFFFFFFu & ~grip_bit);
    EXPECT_FALSE(grip_held());
    EXPECT_FALSE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_A)));
}

TEST_F(ButtonOverlay, SdlEventsAndStateOfOverlaidButtonsAreIgnored) {
    VirtualPad pad(0x1111, 0x2222, "Replaced Pad");
    gameinput::register_controller_device(pad.device_index());
    pad.set_button(SDL_CONTROLLER_BUTTON_PADDLE1, true);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    gameinput::poll_inputs();
    ASSERT_TRUE(grip_held()); // SDL's state, before the overlay
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0);
    EXPECT_FALSE(grip_held()); // the overlay says released
    EXPECT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_A)));

    const InputAtomState before = grip_atom(pad.instance());
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_PADDLE1));
    EXPECT_EQ(grip_atom(pad.instance()), before);
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), InputAtom{InputType::ControllerButton, 0}).value, 1.0f);
}

TEST_F(ButtonOverlay, WithoutItsControllerTheOverlayIsAnExtraPadInSinglePlayerOnly) {
    VirtualPad pad(0x045E, 0x0B13, "Unrelated Pad");
    SDL_GameController* controller = gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    gameinput::set_controller_button_overlay(handheld_vendor, handheld_product, grip_bit, 0);
    ASSERT_EQ(gameinput::controller_overlay_source(), none);
    gameinput::set_controller_button_overlay(handheld_vendor, handheld_product, grip_bit, grip_bit);
    EXPECT_TRUE(grip_held());
    EXPECT_EQ(grip_atom(none).value, 1.0f);
    const gameinput::InputField grip_chord =
        button(SDL_CONTROLLER_BUTTON_A).holding(button(SDL_CONTROLLER_BUTTON_PADDLE1));
    EXPECT_FALSE(gameinput::get_event_input_digital(0, grip_chord)); // its A is never pressed

    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.players[0] = {controller, false, {}};
        players.player_count = 1;
    });
    EXPECT_FALSE(grip_held());
    EXPECT_FALSE(gameinput::get_event_input_digital(0, button(SDL_CONTROLLER_BUTTON_PADDLE1)));
}

TEST_F(ButtonOverlay, ChangingTheTargetBlocksBothPads) {
    VirtualPad first(0x1111, 0x2222, "Old Target");
    VirtualPad second(0x1111, 0x3333, "New Target");
    gameinput::register_controller_device(first.device_index());
    gameinput::register_controller_device(second.device_index());
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0);
    ASSERT_EQ(gameinput::controller_overlay_source(), first.instance());
    for (const VirtualPad* pad : {&first, &second}) {
        gameinput::record_input_event(gameinput_test::controller_button_event(true, pad->instance(), SDL_CONTROLLER_BUTTON_B));
    }
    gameinput::set_controller_button_overlay(0x1111, 0x3333, grip_bit, 0);
    EXPECT_EQ(gameinput::controller_overlay_source(), second.instance());
    for (const VirtualPad* pad : {&first, &second}) {
        SCOPED_TRACE(pad->instance());
        EXPECT_EQ(gameinput_test::atom_state(pad->instance(), InputAtom{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_B}),
                  (InputAtomState{1.0f, 0, 0, gameinput::claim_blocked}));
    }
    // The old target's events count again, the new one's grip events no longer.
    EXPECT_FALSE(gameinput::controller_button_is_overlaid(first.instance(), SDL_CONTROLLER_BUTTON_PADDLE1));
    EXPECT_TRUE(gameinput::controller_button_is_overlaid(second.instance(), SDL_CONTROLLER_BUTTON_PADDLE1));
}

TEST_F(ButtonOverlay, RemovingTheTargetBlocksWhatTheOverlayHolds) {
    VirtualPad pad(0x1111, 0x2222, "Removed Target");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0);
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, grip_bit);
    ASSERT_EQ(grip_atom(none).value, 1.0f);
    ASSERT_EQ(grip_atom(none).claim, 0);
    gameinput::remove_controller_state(pad.instance());
    EXPECT_EQ(gameinput::controller_overlay_source(), none);
    EXPECT_EQ(grip_atom(none), (InputAtomState{1.0f, 0, 0, gameinput::claim_blocked}));
    EXPECT_FALSE(grip_held()); // the extra pad's grip waits for its release
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, 0);
    gameinput::set_controller_button_overlay(0x1111, 0x2222, grip_bit, grip_bit);
    EXPECT_TRUE(grip_held());
}

} // namespace
