#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/motion_state.hpp"

// Synthetic controllers: the samples come from a closed-form motion (a fixed tilt, a turn about one
// axis at a steady rate), never from the kit's own rotation code.
namespace {

using motion::MotionState;
using motion::Vec3;

constexpr float pi = 3.14159265358979f;
constexpr float dt = 0.004f; // 250 samples a second

MotionState calibrating() {
    MotionState state;
    state.set_calibration_mode(motion::calibrate_while_still | motion::calibrate_by_fusion);
    return state;
}

// The accelerometer of a controller tilted by `angle` (radians) about its x axis from lying flat:
// a world vertical seen from the controller turns the other way.
Vec3 tilted_up(float angle) {
    return {0.0f, std::cos(angle), -std::sin(angle)};
}

float length(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float angle_between(Vec3 a, Vec3 b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

Vec3 negated(Vec3 v) {
    return {-v.x, -v.y, -v.z};
}

TEST(MotionState, StillControllerWithABiasedGyroSettlesToZero) {
    struct Row {
        Vec3 bias;
        Vec3 up;
    };
    const std::vector<Row> rows = {
        {{2.0f, -1.5f, 0.75f}, {0.0f, 1.0f, 0.0f}},
        {{-3.0f, 0.5f, 4.0f}, tilted_up(0.6f)},
        {{0.25f, 0.25f, -0.25f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bias.x << "," << row.bias.y << "," << row.bias.z);
        MotionState state = calibrating();
        state.process(row.bias, row.up, dt);
        EXPECT_FALSE(state.is_still());
        EXPECT_NEAR(state.calibrated_gyro().x, row.bias.x, 1e-6f); // nothing learnt yet
        for (int sample = 0; sample < 2500; ++sample) { // ten seconds
            state.process(row.bias, row.up, dt);
        }
        EXPECT_TRUE(state.is_still());
        EXPECT_LT(length(state.calibrated_gyro()), 0.01f);
        EXPECT_NEAR(state.gyro_bias().x, row.bias.x, 0.01f);
        EXPECT_NEAR(state.gyro_bias().y, row.bias.y, 0.01f);
        EXPECT_NEAR(state.gyro_bias().z, row.bias.z, 0.01f);
        EXPECT_LT(angle_between(state.gravity(), negated(row.up)), 1e-4f);
    }
}

TEST(MotionState, WithoutCalibrationTheBiasStays) {
    MotionState state;
    for (int sample = 0; sample < 1000; ++sample) {
        state.process({2.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, dt);
    }
    EXPECT_EQ(state.gyro_bias(), Vec3{});
    EXPECT_FLOAT_EQ(state.calibrated_gyro().x, 2.0f);
}

TEST(MotionState, GravityFollowsATilt) {
    MotionState state = calibrating();
    EXPECT_EQ(state.gravity(), (Vec3{0.0f, -1.0f, 0.0f}));
    for (int sample = 0; sample < 250; ++sample) {
        state.process({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.001f}, dt);
    }
    // Tilted at once by 40 degrees with no gyro report (a sensor glitch): the accelerometer pulls
    // the estimate over, and once the controller is still again the bias the jump suggested is
    // learnt away.
    const Vec3 up = tilted_up(40.0f * pi / 180.0f);
    for (int sample = 0; sample < 1500; ++sample) {
        state.process({0.0f, 0.0f, 0.0f}, up, dt);
    }
    EXPECT_LT(angle_between(state.gravity(), negated(up)), 0.002f);
    EXPECT_NEAR(length(state.gravity()), 1.0f, 1e-5f);
}

TEST(MotionState, GravityTurnsWithTheGyroDuringATurn) {
    // Tilting forward at 45 degrees a second for two seconds: the gyro alone keeps the estimate on
    // the accelerometer's track throughout, so it never lags behind.
    MotionState state = calibrating();
    const float rate = 45.0f;
    state.process({rate, 0.0f, 0.0f}, tilted_up(0.0f), dt);
    float worst = 0.0f;
    for (int sample = 1; sample <= 500; ++sample) {
        const float angle = rate * pi / 180.0f * dt * static_cast<float>(sample);
        state.process({rate, 0.0f, 0.0f}, tilted_up(angle), dt);
        worst = std::max(worst, angle_between(state.gravity(), negated(tilted_up(angle))));
    }
    EXPECT_LT(worst, 0.2f * pi / 180.0f);
    EXPECT_NEAR(state.calibrated_gyro().x, rate, 0.05f);
}

TEST(MotionState, SteadyTurnsAreNotCalibratedAway) {
    struct Row {
        const char* what;
        Vec3 rate;
        bool about_vertical; // the accelerometer sees nothing of it
    };
    const std::vector<Row> rows = {
        {"yaw on a turntable", {0.0f, 30.0f, 0.0f}, true},
        {"slow yaw", {0.0f, -10.0f, 0.0f}, true},
        {"pitch", {60.0f, 0.0f, 0.0f}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MotionState state = calibrating();
        for (int sample = 0; sample <= 2500; ++sample) { // ten seconds
            const float angle = row.rate.x * pi / 180.0f * dt * static_cast<float>(sample);
            state.process(row.rate, row.about_vertical ? Vec3{0.0f, 1.0f, 0.0f} : tilted_up(angle), dt);
        }
        EXPECT_FALSE(state.is_still());
        EXPECT_NEAR(state.calibrated_gyro().x, row.rate.x, 0.1f);
        EXPECT_NEAR(state.calibrated_gyro().y, row.rate.y, 0.1f);
        EXPECT_NEAR(state.calibrated_gyro().z, row.rate.z, 0.1f);
    }
}

TEST(MotionState, FusionLearnsTheBiasAcrossGravityWhileMoving) {
    // Pitching back and forth (never still) with the gyro reading 3 degrees a second high on x and
    // 2 high on z: with the controller upright, gravity lies along y, so x and z can be seen.
    MotionState state = calibrating();
    const Vec3 bias{3.0f, 0.0f, 2.0f};
    float angle = 0.0f;
    for (int sample = 0; sample < 7500; ++sample) { // thirty seconds
        const float rate = 40.0f * std::cos(2.0f * pi * 0.5f * dt * static_cast<float>(sample));
        angle += rate * pi / 180.0f * dt;
        state.process({rate + bias.x, bias.y, bias.z}, tilted_up(angle), dt);
    }
    EXPECT_FALSE(state.is_still());
    EXPECT_NEAR(state.gyro_bias().x, bias.x, 0.3f);
    EXPECT_NEAR(state.gyro_bias().z, bias.z, 0.3f);
    EXPECT_NEAR(state.gyro_bias().y, 0.0f, 0.3f);
}

TEST(MotionState, EmptyAndBrokenSamplesAreIgnored) {
    MotionState state = calibrating();
    state.process({5.0f, 6.0f, 7.0f}, {0.0f, 1.0f, 0.0f}, dt);
    const Vec3 gravity = state.gravity();
    state.process({}, {}, dt);
    EXPECT_EQ(state.calibrated_gyro(), (Vec3{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(state.gravity(), gravity);
    state.process({NAN, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, dt);
    state.process({1.0f, 0.0f, 0.0f}, {INFINITY, 1.0f, 0.0f}, dt);
    EXPECT_EQ(state.calibrated_gyro(), (Vec3{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(state.gravity(), gravity);
}

TEST(MotionState, ZeroAndBadTimeStepsStayFinite) {
    MotionState state = calibrating();
    for (const float step : {0.0f, 0.0f, -0.004f, NAN, INFINITY, 0.004f, 0.0f}) {
        SCOPED_TRACE(step);
        state.process({90.0f, -45.0f, 10.0f}, {0.3f, 0.9f, -0.2f}, step);
        float x = 0;
        float y = 0;
        state.player_space_gyro(1.41f, &x, &y);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_NEAR(length(state.gravity()), 1.0f, 1e-5f);
        EXPECT_TRUE(std::isfinite(state.gyro_bias().x + state.gyro_bias().y + state.gyro_bias().z));
    }
    // With no time passing nothing is learnt and gravity does not turn.
    MotionState frozen = calibrating();
    frozen.process({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.004f);
    for (int sample = 0; sample < 500; ++sample) {
        frozen.process({2.0f, 90.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f);
    }
    EXPECT_EQ(frozen.gyro_bias(), Vec3{});
    EXPECT_EQ(frozen.gravity(), (Vec3{0.0f, -1.0f, 0.0f}));
}

TEST(MotionState, PlayerSpaceYawFollowsTheWorldVertical) {
    struct Row {
        const char* what;
        Vec3 up;   // the accelerometer at rest
        Vec3 gyro; // one sample's rate
        float x, y;
    };
    const float c = std::cos(pi / 4.0f);
    const std::vector<Row> rows = {
        // Flat: gravity (0, -1, 0), w = -gy.
        {"flat, yaw left", {0.0f, 1.0f, 0.0f}, {10.0f, 20.0f, 5.0f}, 10.0f, std::sqrt(425.0f)},
        {"flat, yaw right", {0.0f, 1.0f, 0.0f}, {0.0f, -20.0f, 0.0f}, 0.0f, -20.0f},
        // Pointing up at 45 degrees: gravity (0, -c, c), w = c (gz - gy).
        {"tilted", {0.0f, c, -c}, {-3.0f, 10.0f, -10.0f}, -3.0f, std::min(20.0f * c * 1.41f, std::sqrt(200.0f))},
        {"tilted, relaxed", {0.0f, c, -c}, {0.0f, 0.0f, 12.0f}, 0.0f, -std::min(12.0f * c * 1.41f, 12.0f)},
        // On its side: gravity along x, so nothing turns about the vertical through y and z.
        {"on its side", {1.0f, 0.0f, 0.0f}, {7.0f, 10.0f, 0.0f}, 7.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MotionState state; // the first sample sets gravity from the accelerometer alone
        state.process(row.gyro, row.up, dt);
        float x = 99;
        float y = 99;
        state.player_space_gyro(1.41f, &x, &y);
        EXPECT_NEAR(x, row.x, 1e-4f);
        EXPECT_NEAR(y, row.y, 1e-4f);
    }
}

TEST(MotionState, ResetForgetsEverythingButTheModes) {
    MotionState state = calibrating();
    for (int sample = 0; sample < 1000; ++sample) {
        state.process({1.0f, 0.0f, 0.0f}, tilted_up(0.5f), dt);
    }
    ASSERT_NE(state.gyro_bias(), Vec3{});
    state.reset();
    EXPECT_EQ(state.gyro_bias(), Vec3{});
    EXPECT_EQ(state.gravity(), (Vec3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(state.calibrated_gyro(), Vec3{});
    EXPECT_EQ(state.calibration_mode(), unsigned(motion::calibrate_while_still | motion::calibrate_by_fusion));
}

} // namespace
