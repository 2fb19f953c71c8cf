#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "gameinput/controllers.hpp"
#include "gameinput/mouse.hpp"
#include "input_fixture.hpp"

namespace {

using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::InputStateTest;

const InputField wheel_up{InputType::MouseWheel, 1};
const InputField wheel_down{InputType::MouseWheel, -1};

int64_t stored_wheel_steps() {
    gameinput::detail::InputState& state = gameinput::detail::input_state();
    std::lock_guard lock(state.mouse_mutex);
    return state.wheel_accumulated;
}

using MouseMotion = InputStateTest;

TEST_F(MouseMotion, SensitivityScalesEachAxis) {
    struct Row {
        double overall, x_multiplier, y_multiplier;
        float x, y;
    };
    const std::vector<Row> rows = {
        {50.0, 200.0, 100.0, 24.0f, -4.0f}, // x kept, y halved
        {100.0, 100.0, 100.0, 24.0f, -8.0f},
        {150.0, 100.0, 50.0, 36.0f, -6.0f},
        {0.0, 100.0, 100.0, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.overall << "% x" << row.x_multiplier << "% y" << row.y_multiplier << "%");
        hooks->mouse_sensitivity = row.overall;
        hooks->mouse_sensitivity_x = row.x_multiplier;
        hooks->mouse_sensitivity_y = row.y_multiplier;
        gameinput::add_mouse_deltas(20.0f, -3.0f);
        gameinput::add_mouse_deltas(4.0f, -5.0f);
        gameinput::poll_inputs();
        float x = 0;
        float y = 0;
        gameinput::get_mouse_deltas(&x, &y);
        EXPECT_FLOAT_EQ(x, row.x);
        EXPECT_FLOAT_EQ(y, row.y);
    }
}

TEST_F(MouseMotion, TakeHandsMotionOutOnceWhileGetRepeats) {
    gameinput::add_mouse_deltas(6.0f, 2.0f);
    float x = 0;
    float y = 0;
    gameinput::get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f); // gathered, not yet handed to a poll
    gameinput::poll_inputs();
    for (int read = 0; read < 3; ++read) {
        gameinput::get_mouse_deltas(&x, &y);
        EXPECT_EQ(x, 6.0f);
        EXPECT_EQ(y, 2.0f);
    }
    gameinput::take_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 6.0f);
    EXPECT_EQ(y, 2.0f);
    gameinput::take_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    gameinput::get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);

    // Cleared motion is gone from the poll and from what is gathered; wheel steps stay.
    gameinput::add_mouse_deltas(1.0f, 1.0f);
    gameinput::add_mouse_wheel_delta(2);
    gameinput::poll_inputs();
    gameinput::add_mouse_deltas(5.0f, 5.0f);
    gameinput::clear_mouse_deltas();
    gameinput::get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    gameinput::poll_inputs();
    gameinput::get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(stored_wheel_steps(), 1); // one of the two became a pulse
}

TEST_F(MouseMotion, EachWheelStepIsOnePressedPollThenOneReleased) {
    gameinput::add_mouse_wheel_delta(2);
    std::vector<bool> up_polls;
    for (int poll = 0; poll < 6; ++poll) {
        gameinput::poll_inputs();
        up_polls.push_back(gameinput::get_input_digital(0, wheel_up));
        EXPECT_FALSE(gameinput::get_input_digital(0, wheel_down));
    }
    EXPECT_EQ(up_polls, (std::vector<bool>{true, false, true, false, false, false}));

    gameinput::add_mouse_wheel_delta(-1);
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, wheel_down));
    EXPECT_EQ(gameinput::get_input_analog(0, wheel_down), 1.0f);
    gameinput::poll_inputs();
    EXPECT_FALSE(gameinput::get_input_digital(0, wheel_down));
}

TEST_F(MouseMotion, UiCaptureDiscardsMotionAndStepsAtThePoll) {
    gameinput::add_mouse_deltas(8.0f, 8.0f);
    gameinput::add_mouse_wheel_delta(3);
    gameinput::poll_inputs();
    ASSERT_TRUE(gameinput::get_input_digital(0, wheel_up));
    hooks->capturing = true;
    gameinput::add_mouse_deltas(9.0f, 9.0f);
    gameinput::poll_inputs();
    float x = 0;
    float y = 0;
    gameinput::get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(gameinput::get_input_digital(0, wheel_up));
    EXPECT_EQ(stored_wheel_steps(), 0);
    hooks->capturing = false;
    gameinput::poll_inputs();
    EXPECT_FALSE(gameinput::get_input_digital(0, wheel_up));
}

TEST_F(MouseMotion, WheelStepsSaturateAtBothEndsOfTheI32Range) {
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = std::numeric_limits<int32_t>::min();
    struct Row {
        std::vector<int32_t> steps;
        int64_t stored;
    };
    const std::vector<Row> rows = {
        {{most, 1}, most},
        {{most, most, most}, most},
        {{least, -1}, least},
        {{least, least}, least},
        {{most, least}, -1},
        {{most, 5, -10}, int64_t{most} - 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.steps));
        gameinput_test::reset_input_state();
        for (const int32_t steps : row.steps) {
            gameinput::add_mouse_wheel_delta(steps);
        }
        EXPECT_EQ(stored_wheel_steps(), row.stored);
    }
}

} // namespace
