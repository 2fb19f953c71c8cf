#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameinput/controllers.hpp"
#include "gameinput/motion.hpp"
#include "input_fixture.hpp"
#include "player_state.hpp"
#include "virtual_pads.hpp"

// Virtual pads have no sensors, and SDL stamps pushed events with its own clock, so crafted sensor
// events go straight to the intake.
namespace {

using gameinput::detail::InputState;
using gameinput_test::InputStateTest;
using gameinput_test::VirtualPad;

constexpr float gravity_ms2 = 9.80665f;
constexpr float degrees_per_radian = 57.2957763671875f;

SDL_ControllerSensorEvent sensor_event(SDL_JoystickID instance, SDL_SensorType sensor, uint32_t timestamp, float x,
                                       float y, float z) {
    SDL_ControllerSensorEvent event{};
    event.type = SDL_CONTROLLERSENSORUPDATE;
    event.timestamp = timestamp;
    event.which = instance;
    event.sensor = sensor;
    event.data[0] = x;
    event.data[1] = y;
    event.data[2] = z;
    return event;
}

struct Snapshot {
    std::array<float, 3> accel{};
    motion::Vec3 gravity;
    motion::Vec3 calibrated;
    motion::Vec3 bias;
    std::array<float, 2> rotation{};
    uint32_t last_gyro = 0;
};

Snapshot snapshot(SDL_JoystickID instance) {
    return gameinput::detail::with_input_state([&](InputState& state) {
        const gameinput::ControllerState& entry = state.controllers.at(instance);
        return Snapshot{entry.accel, entry.motion.gravity(), entry.motion.calibrated_gyro(), entry.motion.gyro_bias(),
                        entry.rotation_accumulated, entry.last_gyro_timestamp};
    });
}

// The kit fed by hand with what the intake should have handed it.
void expect_same_kit(const Snapshot& seen, const motion::MotionState& reference) {
    EXPECT_EQ(seen.gravity, reference.gravity());
    EXPECT_EQ(seen.calibrated, reference.calibrated_gyro());
    EXPECT_EQ(seen.bias, reference.gyro_bias());
}

using ControllerMotion = InputStateTest;

TEST_F(ControllerMotion, GyroTimingAccelerometerUnitsAndGaps) {
    VirtualPad pad(0x5000, 0x0001, "Motion Pad");
    gameinput::register_controller_device(pad.device_index());
    const SDL_JoystickID id = pad.instance();
    motion::MotionState reference = gameinput::calibrating_motion_state();

    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL, 990, 0.5f, 9.0f, -2.0f));
    const motion::Vec3 accel{0.5f / gravity_ms2, 9.0f / gravity_ms2, -2.0f / gravity_ms2};
    EXPECT_EQ(snapshot(id).accel, (std::array<float, 3>{accel.x, accel.y, accel.z}));

    // The first gyro event only stamps.
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1000, 0.5f, -0.25f, 1.0f));
    EXPECT_EQ(snapshot(id).last_gyro, 1000u);
    EXPECT_EQ(snapshot(id).rotation, (std::array<float, 2>{0.0f, 0.0f}));
    expect_same_kit(snapshot(id), reference);

    // 4 ms later: one sample with dt 0.004 in degrees per second.
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1004, 0.5f, -0.25f, 1.0f));
    reference.process({0.5f * degrees_per_radian, -0.25f * degrees_per_radian, 1.0f * degrees_per_radian}, accel, 4.0f * 0.001f);
    expect_same_kit(snapshot(id), reference);
    EXPECT_NE(snapshot(id).rotation, (std::array<float, 2>{0.0f, 0.0f}));
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1010, 0.1f, 0.2f, 0.3f));
    reference.process({0.1f * degrees_per_radian, 0.2f * degrees_per_radian, 0.3f * degrees_per_radian}, accel, 6.0f * 0.001f);
    expect_same_kit(snapshot(id), reference);

    // 251 ms later: ignored, and the new reference for the next one.
    const Snapshot before_gap = snapshot(id);
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1261, 3.0f, 3.0f, 3.0f));
    EXPECT_EQ(snapshot(id).rotation, before_gap.rotation);
    expect_same_kit(snapshot(id), reference);
    EXPECT_EQ(snapshot(id).last_gyro, 1261u);
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1265, 0.0f, 0.5f, 0.0f));
    reference.process({0.0f, 0.5f * degrees_per_radian, 0.0f}, accel, 4.0f * 0.001f);
    expect_same_kit(snapshot(id), reference);

    // Exactly 250 ms is no gap.
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 1515, 0.0f, 0.0f, 0.5f));
    reference.process({0.0f, 0.0f, 0.5f * degrees_per_radian}, accel, 250.0f * 0.001f);
    expect_same_kit(snapshot(id), reference);

    // Sensors other than these two and unknown controllers change nothing.
    const Snapshot settled = snapshot(id);
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL_L, 1516, 1.0f, 1.0f, 1.0f));
    gameinput::update_controller_sensor(sensor_event(id + 100, SDL_SENSOR_GYRO, 1519, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(snapshot(id).accel, settled.accel);
    EXPECT_EQ(snapshot(id).last_gyro, settled.last_gyro);
    EXPECT_EQ(snapshot(id).rotation, settled.rotation);
}

TEST_F(ControllerMotion, EmptySamplesAddTheLastRateAgainAndSameMillisecondStaysFinite) {
    VirtualPad pad(0x5000, 0x0002, "Quiet Motion Pad");
    gameinput::register_controller_device(pad.device_index());
    const SDL_JoystickID id = pad.instance();
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL, 5, 0.0f, gravity_ms2, 0.0f));
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 10, 0.0f, 0.0f, 0.0f));
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 14, 0.2f, 0.4f, 0.0f));
    const std::array<float, 2> one = snapshot(id).rotation;
    ASSERT_NE(one, (std::array<float, 2>{0.0f, 0.0f}));

    // All six values zero: the kit ignores the sample, the last rate is added once more.
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL, 15, 0.0f, 0.0f, 0.0f));
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 18, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(snapshot(id).rotation[0], 2.0f * one[0]);
    EXPECT_FLOAT_EQ(snapshot(id).rotation[1], 2.0f * one[1]);

    // Two gyro events in one millisecond: dt 0, and nothing turns into NaN.
    gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL, 19, 1.0f, gravity_ms2, 0.5f));
    for (int repeat = 0; repeat < 3; ++repeat) {
        gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 20, 1.5f, -2.0f, 0.7f));
    }
    const Snapshot after = snapshot(id);
    for (const float value : {after.rotation[0], after.rotation[1], after.gravity.x, after.gravity.y, after.gravity.z,
                              after.calibrated.x, after.bias.x, after.bias.y, after.bias.z}) {
        EXPECT_TRUE(std::isfinite(value));
    }
    gameinput::poll_inputs();
    float x = 0;
    float y = 0;
    gameinput::get_gyro_deltas(0, &x, &y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

// A fresh controller's kit knows gravity from the accelerometer alone and has learnt no bias, so the
// player-space rate of its first sample follows from the formula by hand.
TEST_F(ControllerMotion, PlayerSpaceRateMatchesTheFormula) {
    struct Row {
        const char* what;
        std::array<float, 3> accel_ms2;
        std::array<float, 3> gyro_rad;
    };
    const std::vector<Row> rows = {
        {"flat", {0.0f, 9.80665f, 0.0f}, {0.1f, 0.3f, -0.2f}},
        {"tilted toward the player", {0.0f, 6.0f, -7.0f}, {-0.4f, 0.25f, 0.5f}},
        {"tilted, turning the other way", {0.0f, 6.0f, -7.0f}, {0.0f, -0.5f, -0.1f}},
        {"rolled", {4.0f, 8.0f, 3.0f}, {0.2f, 0.05f, 0.6f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VirtualPad pad(0x5000, 0x0003, "Formula Pad");
        gameinput::register_controller_device(pad.device_index());
        const SDL_JoystickID id = pad.instance();
        const auto& a = row.accel_ms2;
        const auto& g = row.gyro_rad;
        gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_ACCEL, 100, a[0], a[1], a[2]));
        gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 200, g[0], g[1], g[2]));
        gameinput::update_controller_sensor(sensor_event(id, SDL_SENSOR_GYRO, 204, g[0], g[1], g[2]));

        // By hand, in double: gravity is the accelerometer's reading reversed, made unit length.
        const double norm = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
        const double grav_y = -a[1] / norm;
        const double grav_z = -a[2] / norm;
        const double to_degrees = 180.0 / 3.14159265358979323846;
        const double gx = g[0] * to_degrees;
        const double gy = g[1] * to_degrees;
        const double gz = g[2] * to_degrees;
        const double w = grav_y * gy + grav_z * gz;
        const double s = w > 0 ? -1.0 : 1.0;
        const double expected_y = s * std::min(std::abs(w) * 1.41, std::sqrt(gy * gy + gz * gz));
        const std::array<float, 2> rotation = snapshot(id).rotation;
        EXPECT_NEAR(rotation[0], gx, 1e-3);
        EXPECT_NEAR(rotation[1], expected_y, 1e-3);
        gameinput::remove_controller_state(id);
    }
}

TEST_F(ControllerMotion, GyroReadsSumInSinglePlayerAndTakeTheOwnPadOtherwise) {
    VirtualPad first(0x5000, 0x0004, "Gyro Pad A");
    VirtualPad second(0x5000, 0x0005, "Gyro Pad B");
    SDL_GameController* a = gameinput::register_controller_device(first.device_index());
    SDL_GameController* b = gameinput::register_controller_device(second.device_index());
    gameinput::add_rotation_deltas(first.instance(), 10.0f, -4.0f);
    gameinput::add_rotation_deltas(first.instance(), 2.0f, 1.0f); // summed until the poll
    gameinput::add_rotation_deltas(second.instance(), 3.0f, 8.0f);
    gameinput::add_rotation_deltas(first.instance() + 500, 100.0f, 100.0f); // unknown: dropped
    float x = 1;
    float y = 1;
    gameinput::get_gyro_deltas(0, &x, &y);
    EXPECT_EQ(x, 0.0f); // nothing handed to a poll yet
    EXPECT_EQ(y, 0.0f);
    gameinput::poll_inputs();
    hooks->gyro_sensitivity = 50.0;
    gameinput::get_gyro_deltas(0, &x, &y);
    EXPECT_FLOAT_EQ(x, (12.0f + 3.0f) * 0.5f);
    EXPECT_FLOAT_EQ(y, (-3.0f + 8.0f) * 0.5f);

    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.players[0] = {b, false, {}};
        players.players[1] = {a, false, {}};
        players.players[2] = {nullptr, true, {}};
        players.player_count = 3;
    });
    hooks->gyro_sensitivity = 25.0;
    gameinput::get_gyro_deltas(0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    gameinput::get_gyro_deltas(1, &x, &y);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, -0.75f);
    for (const int player : {2, 3, -1, 128}) {
        gameinput::get_gyro_deltas(player, &x, &y);
        EXPECT_EQ(x, 0.0f) << player;
        EXPECT_EQ(y, 0.0f) << player;
    }
    gameinput::poll_inputs(); // the next poll has gathered nothing
    gameinput::get_gyro_deltas(1, &x, &y);
    EXPECT_EQ(x, 0.0f);
}

} // namespace
