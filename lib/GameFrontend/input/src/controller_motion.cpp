#include <cmath>

#include "gameinput/motion.hpp"
#include "gameinput/players.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

constexpr float standard_gravity = 9.80665f;          // m/s^2 per g
constexpr float degrees_per_radian = 57.2957763671875f; // 180 / pi as an f32
constexpr uint32_t gyro_gap_limit_ms = 250;
constexpr float yaw_relax_factor = 1.41f;

ControllerState* entry_of(InputState& state, int32_t instance) {
    auto entry = state.controllers.find(instance);
    return entry == state.controllers.end() ? nullptr : &entry->second;
}

void take_gyro_sample(ControllerState& entry, const SDL_ControllerSensorEvent& event) {
    const uint32_t now = event.timestamp;
    const uint32_t previous = entry.last_gyro_timestamp;
    entry.last_gyro_timestamp = now;
    if (previous == 0 || now - previous > gyro_gap_limit_ms) {
        return; // only restarts the timing
    }
    const float dt = static_cast<float>(now - previous) * 0.001f;
    const motion::Vec3 gyro{event.data[0] * degrees_per_radian, event.data[1] * degrees_per_radian,
                            event.data[2] * degrees_per_radian};
    entry.motion.process(gyro, motion::Vec3{entry.accel[0], entry.accel[1], entry.accel[2]}, dt);
    // One rate per gyro event, as it is: a poll sums the rates of its events.
    float x = 0.0f;
    float y = 0.0f;
    entry.motion.player_space_gyro(yaw_relax_factor, &x, &y);
    entry.rotation_accumulated[0] += x;
    entry.rotation_accumulated[1] += y;
}

} // namespace

void update_controller_sensor(const SDL_ControllerSensorEvent& event) {
    detail::with_input_state([&](InputState& state) {
        ControllerState* entry = entry_of(state, event.which);
        if (entry == nullptr) {
            return;
        }
        if (event.sensor == SDL_SENSOR_ACCEL) {
            for (size_t axis = 0; axis < entry->accel.size(); ++axis) {
                entry->accel[axis] = event.data[axis] / standard_gravity;
            }
        } else if (event.sensor == SDL_SENSOR_GYRO) {
            take_gyro_sample(*entry, event);
        }
    });
}

void add_rotation_deltas(int32_t instance_id, float x, float y) {
    detail::with_input_state([&](InputState& state) {
        if (ControllerState* entry = entry_of(state, instance_id)) {
            entry->rotation_accumulated[0] += x;
            entry->rotation_accumulated[1] += y;
        }
    });
}

void get_gyro_deltas(int player, float* x, float* y) {
    const float sensitivity = static_cast<float>(get_ui_hooks()->get_gyro_sensitivity()) / 100.0f;
    const std::array<float, 2> delta = detail::with_input_state([&](InputState& state) {
        std::array<float, 2> sum{};
        if (players::is_single_player_mode()) {
            for (const auto& [id, entry] : state.controllers) {
                sum[0] += entry.rotation_delta[0];
                sum[1] += entry.rotation_delta[1];
            }
            return sum;
        }
        const ControllerState* own = entry_of(state, detail::instance_of(state, detail::committed_controller(player)));
        return own == nullptr ? sum : own->rotation_delta;
    });
    *x = delta[0] * sensitivity;
    *y = delta[1] * sensitivity;
}

} // namespace gameinput
