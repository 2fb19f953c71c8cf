#pragma once

// What the tests of captures, frame presses and the pad sample share: the single-player profiles
// emptied, no capture, an empty press-edge table, and the input events handed through the atom
// states, the chord claims and the publication of edges in the order the event filter uses.

#include <string>

#include "gameinput/game_input.hpp"
#include "input_fixture.hpp"

namespace gameinput_test {

// A new empty profile with a key no other test uses.
int fresh_profile(gameinput::InputDevice device);
// Empties the press-edge table and the menu events' memory and ends any capture (skip flag clear).
void reset_bindings_state();

// One input event as the event filter takes it in: recorded, chords claimed, edges published (and
// for the wheel, the pulse released and the edges published again).
void feed(const SDL_Event& event);
// A key changes in the stand-in keyboard and its event is fed.
void feed_key(int scancode, bool down);

// Starts and ends every test with the profile store a new process has.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Starts every test from an empty profile store and the input state's empty state plus: the single-player profiles exist, are
// empty and are player 0's; every other player has no profiles.
class BindingTest : public InputStateTest {
protected:
    void SetUp() override;
    void TearDown() override;

    int sp_keyboard = -1;
    int sp_controller = -1;
};

} // namespace gameinput_test
