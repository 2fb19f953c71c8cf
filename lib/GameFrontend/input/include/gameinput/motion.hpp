#pragma once

// Controller motion: sensor events turned into pitch and yaw rates, gathered between polls and
// handed to the poll that follows.

#include <cstdint>

#include <SDL2/SDL_events.h>

namespace gameinput {

// One accelerometer or gyro event of a registered controller (others are ignored). The first gyro
// event, and one after a gap of more than 250 ms, only restarts the timing.
void update_controller_sensor(const SDL_ControllerSensorEvent& event);
// Adds a (pitch, yaw) rate to what the controller gathers for the next poll.
void add_rotation_deltas(int32_t instance_id, float x, float y);
// The rotation of this poll times the gyro sensitivity: every controller's in single-player mode,
// else the player's own controller's.
void get_gyro_deltas(int player, float* x, float* y);

} // namespace gameinput
