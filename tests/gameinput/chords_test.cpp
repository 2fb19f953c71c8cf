#include <gtest/gtest.h>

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
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::fake_devices;
using gameinput_test::InputStateTest;
using gameinput_test::key;
using gameinput_test::VirtualPad;

constexpr int s_key = SDL_SCANCODE_S;
constexpr int ctrl = SDL_SCANCODE_LCTRL;
constexpr int shift = SDL_SCANCODE_LSHIFT;
constexpr int alt = SDL_SCANCODE_LALT;

// Key events go to the atom states; the fake keyboard mirrors them for the plain reads.
void press(int scancode) {
    fake_devices().keys[static_cast<size_t>(scancode)] = 1;
    gameinput::record_input_event(gameinput_test::key_event(true, scancode));
}
void release(int scancode) {
    fake_devices().keys[static_cast<size_t>(scancode)] = 0;
    gameinput::record_input_event(gameinput_test::key_event(false, scancode));
}

InputAtomState key_atom(int scancode) {
    return gameinput_test::atom_state(-1, InputAtom{InputType::Key, scancode});
}

const InputField ctrl_s = key(s_key).holding(key(ctrl));
const InputField ctrl_shift_s = ctrl_s.holding(key(shift));
const InputField ctrl_shift_alt_s = ctrl_shift_s.holding(key(alt));

class Chords : public InputStateTest {
protected:
    void SetUp() override {
        InputStateTest::SetUp();
        gameinput::poll_inputs(); // the plain key reads see the fake keyboard from here on
    }
};

TEST_F(Chords, ModifierMustBePressedBeforeTheMainKey) {
    press(s_key);
    press(ctrl);
    EXPECT_FALSE(gameinput::get_input_digital(0, ctrl_s));
    EXPECT_EQ(gameinput::get_input_analog(0, ctrl_s), 0.0f);
    EXPECT_FALSE(gameinput::get_event_input_digital(0, ctrl_s));
    gameinput::claim_input_chord(0, ctrl_s, false);
    EXPECT_EQ(key_atom(s_key).claim, 0);
    EXPECT_TRUE(gameinput::get_input_digital(0, key(s_key)));

    release(s_key);
    press(s_key);
    EXPECT_TRUE(gameinput::get_input_digital(0, ctrl_s));
    EXPECT_EQ(gameinput::get_input_analog(0, ctrl_s), 1.0f);
    EXPECT_TRUE(gameinput::get_event_input_digital(0, ctrl_s));
}

TEST_F(Chords, TheLargestActiveChordClaimsTheKeys) {
    press(ctrl);
    press(shift);
    press(alt);
    press(s_key);
    struct Row {
        const InputField* claimed;
        int level;
        std::vector<const InputField*> held;
        std::vector<const InputField*> released;
    };
    const InputField plain_s = key(s_key);
    const std::vector<Row> rows = {
        {&ctrl_s, 2, {&ctrl_s, &ctrl_shift_s, &ctrl_shift_alt_s}, {&plain_s}},
        {&ctrl_shift_s, 3, {&ctrl_shift_s, &ctrl_shift_alt_s}, {&plain_s, &ctrl_s}},
        {&ctrl_shift_alt_s, 4, {&ctrl_shift_alt_s}, {&plain_s, &ctrl_s, &ctrl_shift_s}},
        // A smaller chord claiming again never lowers a claim.
        {&ctrl_s, 4, {&ctrl_shift_alt_s}, {&plain_s, &ctrl_s, &ctrl_shift_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "claimed by " << testing::PrintToString(*row.claimed));
        gameinput::claim_input_chord(0, *row.claimed, false);
        EXPECT_EQ(key_atom(s_key).claim, row.level);
        EXPECT_EQ(key_atom(ctrl).claim, row.level);
        for (const InputField* field : row.held) {
            EXPECT_TRUE(gameinput::get_input_digital(0, *field)) << testing::PrintToString(*field);
            EXPECT_FALSE(gameinput::input_field_blocked(0, *field)) << testing::PrintToString(*field);
        }
        for (const InputField* field : row.released) {
            EXPECT_FALSE(gameinput::get_input_digital(0, *field)) << testing::PrintToString(*field);
            EXPECT_TRUE(gameinput::input_field_blocked(0, *field)) << testing::PrintToString(*field);
        }
    }
    EXPECT_EQ(key_atom(shift).claim, 4);
    EXPECT_EQ(key_atom(alt).claim, 4);
    EXPECT_EQ(key_atom(SDL_SCANCODE_D).claim, 0);
}

TEST_F(Chords, ClaimOutlivesItsModifierUntilTheKeyIsPressedAgain) {
    press(ctrl);
    press(s_key);
    gameinput::claim_input_chord(0, ctrl_s, false);
    EXPECT_FALSE(gameinput::get_input_digital(0, key(s_key)));
    release(ctrl);
    gameinput::claim_input_chord(0, ctrl_s, false);
    EXPECT_FALSE(gameinput::get_input_digital(0, ctrl_s));
    EXPECT_FALSE(gameinput::get_input_digital(0, key(s_key))); // still held, still claimed
    EXPECT_TRUE(gameinput::input_field_blocked(0, key(s_key)));
    release(s_key);
    press(s_key);
    EXPECT_TRUE(gameinput::get_input_digital(0, key(s_key)));
    EXPECT_FALSE(gameinput::input_field_blocked(0, key(s_key)));
}

TEST_F(Chords, FocusLossBlocksHeldInputsUntilReleased) {
    VirtualPad pad(0x3000, 0x0001, "Focus Pad");
    gameinput::register_controller_device(pad.device_index());
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    gameinput::poll_inputs();
    press(SDL_SCANCODE_W);
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    gameinput::record_input_event(gameinput_test::mouse_button_event(true, SDL_BUTTON_LEFT));
    fake_devices().mouse_buttons = SDL_BUTTON(SDL_BUTTON_LEFT);
    const InputField left_mouse{InputType::MouseButton, SDL_BUTTON_LEFT};
    ASSERT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_W)));
    ASSERT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_A)));

    gameinput::record_input_event(gameinput_test::focus_lost_event());
    for (const InputField& field : {key(SDL_SCANCODE_W), button(SDL_CONTROLLER_BUTTON_A), left_mouse}) {
        SCOPED_TRACE(testing::PrintToString(field));
        EXPECT_FALSE(gameinput::get_input_digital(0, field));
        EXPECT_FALSE(gameinput::get_event_input_digital(0, field));
        EXPECT_TRUE(gameinput::input_field_blocked(0, field));
    }
    EXPECT_EQ(key_atom(SDL_SCANCODE_W), (InputAtomState{1.0f, 0, 0, gameinput::claim_blocked}));
    EXPECT_EQ(key_atom(SDL_SCANCODE_E), InputAtomState{}); // released atoms stay free

    release(SDL_SCANCODE_W);
    press(SDL_SCANCODE_W);
    gameinput::record_input_event(gameinput_test::controller_button_event(false, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_W)));
    EXPECT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_A)));
    EXPECT_FALSE(gameinput::get_input_digital(0, left_mouse));
}

TEST_F(Chords, ChordsMixingKeyboardAndControllerNeverFire) {
    VirtualPad pad(0x3000, 0x0002, "Mixed Pad");
    gameinput::register_controller_device(pad.device_index());
    const InputField key_after_button{InputType::Key, s_key, {InputAtom{InputType::ControllerButton, 4}}};
    const InputField button_after_key{InputType::ControllerButton, 0, {InputAtom{InputType::Key, ctrl}}};
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), 4));
    press(ctrl);
    press(s_key);
    gameinput::record_input_event(gameinput_test::controller_button_event(true, pad.instance(), 0));
    for (const InputField& field : {key_after_button, button_after_key}) {
        SCOPED_TRACE(testing::PrintToString(field));
        gameinput::claim_input_chord(0, field, false);
        EXPECT_FALSE(gameinput::get_input_digital(0, field));
        EXPECT_EQ(gameinput::get_input_analog(0, field), 0.0f);
    }
    EXPECT_EQ(key_atom(s_key).claim, 0);
    EXPECT_EQ(key_atom(ctrl).claim, 0);
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), InputAtom{InputType::ControllerButton, 0}).claim, 0);
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), InputAtom{InputType::ControllerButton, 4}).claim, 0);
}

TEST_F(Chords, WheelChordFiresOnlyWhileItsEventIsHandled) {
    const InputField ctrl_wheel_up = InputField{InputType::MouseWheel, 1}.holding(key(ctrl));
    const InputField wheel_down{InputType::MouseWheel, -1};
    press(ctrl);
    const SDL_Event up = gameinput_test::wheel_event(3);
    gameinput::record_input_event(up);
    EXPECT_TRUE(gameinput::get_event_input_digital(0, ctrl_wheel_up));
    EXPECT_FALSE(gameinput::get_event_input_digital(0, wheel_down));
    gameinput::release_input_event_pulse(up);
    EXPECT_FALSE(gameinput::get_event_input_digital(0, ctrl_wheel_up));

    // A flipped wheel reports its motion reversed.
    const SDL_Event flipped = gameinput_test::wheel_event(2, true);
    gameinput::record_input_event(flipped);
    EXPECT_TRUE(gameinput::get_event_input_digital(0, wheel_down));
    EXPECT_FALSE(gameinput::get_event_input_digital(0, ctrl_wheel_up));
    gameinput::release_input_event_pulse(gameinput_test::key_event(true, s_key)); // not a wheel event
    EXPECT_TRUE(gameinput::get_event_input_digital(0, wheel_down));
    gameinput::release_input_event_pulse(flipped);
    EXPECT_FALSE(gameinput::get_event_input_digital(0, wheel_down));
}

TEST_F(Chords, AxisDirectionsCarryTheirAmount) {
    VirtualPad pad(0x3000, 0x0003, "Axis Pad");
    gameinput::register_controller_device(pad.device_index());
    const InputAtom right{InputType::ControllerAxis, 1};
    const InputAtom left{InputType::ControllerAxis, -1};
    const InputAtom trigger{InputType::ControllerAxis, 5};
    auto move = [&](int axis_index, float amount) {
        gameinput::record_input_event(
            gameinput_test::controller_axis_event(pad.instance(), axis_index, static_cast<int16_t>(amount * 32768.0f)));
    };
    move(SDL_CONTROLLER_AXIS_LEFTX, 0.25f); // stamp 1
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), right), (InputAtomState{0.25f, 0, 1, 0}));
    move(SDL_CONTROLLER_AXIS_LEFTX, 0.75f); // stamp 2: crosses 0.5
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), right), (InputAtomState{0.75f, 2, 1, 0}));
    move(SDL_CONTROLLER_AXIS_LEFTX, 0.875f); // stays above 0.5: the press stamp stays
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), right), (InputAtomState{0.875f, 2, 1, 0}));
    move(SDL_CONTROLLER_AXIS_LEFTX, -0.625f); // to the other side at once
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), right), InputAtomState{});
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), left), (InputAtomState{0.625f, 4, 4, 0}));
    move(SDL_CONTROLLER_AXIS_LEFTX, -0.03f); // inside the 5 % dead zone: both released
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), right), InputAtomState{});
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), left), InputAtomState{});

    move(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.03125f); // triggers have no dead zone here
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), trigger), (InputAtomState{0.03125f, 0, 6, 0}));
    move(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.2f);
    const InputAtomState held = gameinput_test::atom_state(pad.instance(), trigger);
    EXPECT_NEAR(held.value, 0.2f, 1e-4f);
    EXPECT_EQ(held.press_stamp, 0u);
    EXPECT_EQ(held.touch_stamp, 6u);
    EXPECT_GT(hooks->deadzone_questions.load(), 0);
}

TEST_F(Chords, AnalogChordsFollowTheFirstMoveDigitalOnesTheHalfwayMark) {
    VirtualPad pad(0x3000, 0x0004, "Analog Chord Pad");
    gameinput::register_controller_device(pad.device_index());
    const InputField shoulder_trigger = axis(6).holding(button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    auto trigger = [&](float amount) {
        gameinput::record_input_event(gameinput_test::controller_axis_event(
            pad.instance(), SDL_CONTROLLER_AXIS_TRIGGERRIGHT, static_cast<int16_t>(amount * 32768.0f)));
    };
    trigger(0.25f);
    gameinput::record_input_event(
        gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    trigger(0.75f);
    // The trigger began to move before the shoulder went down, but crossed halfway after it.
    EXPECT_EQ(gameinput::get_input_analog(0, shoulder_trigger), 0.0f);
    EXPECT_TRUE(gameinput::get_input_digital(0, shoulder_trigger));
    trigger(0.0f);
    trigger(0.375f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, shoulder_trigger), 0.375f);
    EXPECT_FALSE(gameinput::get_input_digital(0, shoulder_trigger));
    pad.set_trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12288);
    VirtualPad::apply();
    gameinput::poll_inputs();
    EXPECT_NEAR(gameinput::get_input_analog(0, axis(6)), 0.375f, 1e-4f);
    gameinput::claim_input_chord(0, shoulder_trigger, true);
    EXPECT_EQ(gameinput_test::atom_state(pad.instance(), InputAtom{InputType::ControllerAxis, 6}).claim, 2);
    EXPECT_EQ(gameinput::get_input_analog(0, axis(6)), 0.0f); // the plain trigger is claimed
}

TEST_F(Chords, StickInversionsApplyToChordsAsToPlainReads) {
    VirtualPad pad(0x3000, 0x0005, "Inverted Chord Pad");
    gameinput::register_controller_device(pad.device_index());
    const InputField shoulder_up = axis(-2).holding(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    gameinput::record_input_event(
        gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    gameinput::record_input_event(gameinput_test::controller_axis_event(pad.instance(), SDL_CONTROLLER_AXIS_LEFTY, 24576));
    EXPECT_FALSE(gameinput::get_input_digital(0, shoulder_up));
    gameinput::set_stick_axis_inversions(false, true, false, false);
    EXPECT_TRUE(gameinput::get_input_digital(0, shoulder_up));
    hooks->capturing = true;
    EXPECT_FALSE(gameinput::get_input_digital(0, shoulder_up));
}

TEST_F(Chords, ControllerChordsReadThePlayersOwnPad) {
    VirtualPad mine(0x3000, 0x0006, "Own Chord Pad");
    VirtualPad theirs(0x3000, 0x0007, "Other Chord Pad");
    SDL_GameController* own = gameinput::register_controller_device(mine.device_index());
    SDL_GameController* other = gameinput::register_controller_device(theirs.device_index());
    const InputField chord = button(SDL_CONTROLLER_BUTTON_A).holding(button(SDL_CONTROLLER_BUTTON_BACK));
    gameinput::record_input_event(gameinput_test::controller_button_event(true, theirs.instance(), SDL_CONTROLLER_BUTTON_BACK));
    gameinput::record_input_event(gameinput_test::controller_button_event(true, theirs.instance(), SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(gameinput::get_event_input_digital(0, chord)); // single-player: every pad
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.players[0] = {own, false, {}};
        players.players[1] = {other, false, {}};
        players.player_count = 2;
    });
    EXPECT_FALSE(gameinput::get_event_input_digital(0, chord));
    EXPECT_TRUE(gameinput::get_event_input_digital(1, chord));
    gameinput::claim_input_chord(0, chord, false);
    EXPECT_EQ(gameinput_test::atom_state(theirs.instance(), InputAtom{InputType::ControllerButton, 0}).claim, 0);
    gameinput::claim_input_chord(1, chord, false);
    EXPECT_EQ(gameinput_test::atom_state(theirs.instance(), InputAtom{InputType::ControllerButton, 0}).claim, 2);
    EXPECT_TRUE(gameinput::input_field_blocked(1, button(SDL_CONTROLLER_BUTTON_A)));
    EXPECT_FALSE(gameinput::input_field_blocked(0, button(SDL_CONTROLLER_BUTTON_A)));
}

} // namespace
