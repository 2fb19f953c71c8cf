#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dazaredovir/input.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/rumble.hpp"
#include "input_fixture.hpp"
#include "player_state.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput_test::InputStateTest;
using gameinput_test::VirtualPad;
using Motors = std::vector<std::pair<uint16_t, uint16_t>>;

// The high-motor values for envelope levels at `strength` percent, in f32 as the motor levels are.
std::vector<uint16_t> expected_high(const std::vector<float>& levels, float strength) {
    std::vector<uint16_t> high;
    for (const float level : levels) {
        const float output = level >= 1.0f ? 1.0f : level * level * (3.0f - 2.0f * level);
        high.push_back(static_cast<uint16_t>(std::trunc(strength * 65535.0f / 100.0f * output)));
    }
    return high;
}

// The levels of `steps` rising updates from off: 0.17, 0.34, .. and 1 from the sixth on.
std::vector<float> rising(int steps) {
    std::vector<float> levels;
    float level = 0.0f;
    for (int step = 0; step < steps; ++step) {
        level = std::min(level + 0.17f, 1.0f);
        levels.push_back(level);
    }
    return levels;
}

std::vector<uint16_t> high_motor(const Motors& motors) {
    std::vector<uint16_t> high;
    for (const auto& [low, value] : motors) {
        EXPECT_EQ(low, 0);
        high.push_back(value);
    }
    return high;
}

void commit(std::initializer_list<SDL_GameController*> controllers) {
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.player_count = 0;
        for (SDL_GameController* controller : controllers) {
            players.players[players.player_count++] = {controller, controller == nullptr, {}};
        }
    });
}

void update(int times) {
    for (int step = 0; step < times; ++step) {
        gameinput::update_rumble();
    }
}

class Rumble : public InputStateTest {
protected:
    void SetUp() override {
        InputStateTest::SetUp();
        hooks->rumble_strength = 100.0;
    }
};

TEST_F(Rumble, EnvelopeRisesInSixStepsAndFallsToZeroAtTheTwentySeventh) {
    VirtualPad pad(0x6000, 0x0001, "Rumble Pad");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    gameinput::set_rumble(0, true);
    update(8); // six steps up, then full strength again (SDL passes on only changes)
    EXPECT_EQ(high_motor(pad.rumbles()), expected_high(rising(6), 100.0f));
    EXPECT_EQ(high_motor(pad.rumbles()).back(), 65535);

    gameinput::set_rumble(0, false);
    std::vector<float> falling;
    float level = 1.0f;
    for (int step = 1; step <= 26; ++step) {
        level = level * 0.92f - 0.01f;
        ASSERT_GT(level, 0.0f) << step;
        falling.push_back(level);
    }
    update(26);
    const std::vector<uint16_t> seen = high_motor(pad.rumbles());
    ASSERT_EQ(seen.size(), 6u + 26u);
    EXPECT_EQ(std::vector<uint16_t>(seen.begin() + 6, seen.end()), expected_high(falling, 100.0f));
    EXPECT_GT(seen.back(), 0);
    update(1);
    EXPECT_EQ(high_motor(pad.rumbles()).back(), 0); // the 27th step stops the motor
    update(3);
    EXPECT_EQ(pad.rumbles().size(), 6u + 27u);
}

TEST_F(Rumble, StrengthScalesTheMotor) {
    VirtualPad pad(0x6000, 0x0002, "Gentle Pad");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    hooks->rumble_strength = 25.0;
    gameinput::set_rumble(0, true);
    update(6);
    EXPECT_EQ(pad.rumbles().back(), (std::pair<uint16_t, uint16_t>{0, 16383}));
    hooks->rumble_strength = 400.0; // held to the motor's range
    update(1);
    EXPECT_EQ(pad.rumbles().back(), (std::pair<uint16_t, uint16_t>{0, 65535}));
}

TEST_F(Rumble, SinglePlayerShakesEveryPadMultiplayerOnlyThePlayers) {
    VirtualPad first(0x6000, 0x0003, "Rumble Pad A");
    VirtualPad second(0x6000, 0x0004, "Rumble Pad B");
    SDL_GameController* a = gameinput::register_controller_device(first.device_index());
    SDL_GameController* b = gameinput::register_controller_device(second.device_index());
    gameinput::poll_inputs();
    gameinput::set_rumble(0, true);
    update(1);
    EXPECT_EQ(first.rumbles().size(), 1u);
    EXPECT_EQ(second.rumbles().size(), 1u);
    gameinput::set_rumble(1, true); // no one else is read in single-player mode
    gameinput::set_rumble(0, false);
    update(20); // player 0's envelope back at 0

    commit({a, b});
    const size_t first_before = first.rumbles().size();
    const size_t second_before = second.rumbles().size();
    update(2); // player 0 decays (already at 0: nothing new), player 1 rises
    EXPECT_EQ(first.rumbles().size(), first_before);
    EXPECT_EQ(high_motor(second.rumbles()).size(), second_before + 2);
    EXPECT_EQ(second.rumbles().back().second, expected_high(rising(2), 100.0f).back());
}

TEST_F(Rumble, RefusingPadIsAskedOnceOnly) {
    VirtualPad refusing(0x6000, 0x0005, "No Motor Pad");
    VirtualPad willing(0x6000, 0x0006, "Motor Pad");
    refusing.set_rumble_answer(-1);
    gameinput::register_controller_device(refusing.device_index());
    gameinput::register_controller_device(willing.device_index());
    gameinput::poll_inputs();
    gameinput::set_rumble(0, true);
    update(4);
    gameinput::set_rumble(0, false);
    update(4);
    EXPECT_EQ(refusing.rumbles().size(), 1u);
    EXPECT_EQ(willing.rumbles().size(), 8u);
}

TEST_F(Rumble, NothingIsSentWithoutTheOptionOrForPlayersOutOfRange) {
    VirtualPad pad(0x6000, 0x0007, "Idle Pad");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    gameinput::set_rumble(-1, true);
    gameinput::set_rumble(128, true);
    update(3);
    EXPECT_TRUE(pad.rumbles().empty());
    hooks->rumble_option = false;
    gameinput::set_rumble(0, true);
    update(3);
    EXPECT_TRUE(pad.rumbles().empty());
    hooks->rumble_option = true;
    update(1);
    EXPECT_EQ(high_motor(pad.rumbles()), expected_high(rising(1), 100.0f)); // the envelope did not move meanwhile
}

// The game's motor calls reach the input layer through the console OS layer's rumble callback.
TEST_F(Rumble, GameMotorCallsDriveThePad) {
    VirtualPad pad(0x6000, 0x0008, "Game Motor Pad");
    gameinput::register_controller_device(pad.device_index());
    gameinput::poll_inputs();
    dazaredovir::input::set_callbacks({nullptr, nullptr, gameinput::set_rumble, nullptr});
    auto memory = std::make_unique<uint8_t[]>(0x100000);
    uint8_t* rdram = memory.get();
    constexpr uint32_t pfs = 0x80010000;
    ASSERT_EQ(osMotorInit(rdram, 0, pfs, 0), 0);
    osMotorStart(rdram, pfs);
    update(6);
    EXPECT_EQ(pad.rumbles().back(), (std::pair<uint16_t, uint16_t>{0, 65535}));
    osMotorStop(rdram, pfs);
    update(1);
    const uint16_t decaying = pad.rumbles().back().second;
    EXPECT_LT(decaying, 65535);
    EXPECT_GT(decaying, 0);
    update(26);
    EXPECT_EQ(pad.rumbles().back().second, 0);
    dazaredovir::input::set_callbacks({});
}

} // namespace
