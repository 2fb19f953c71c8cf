#pragma once

// The companion, robot-mission and pause-menu hooks that the compiled game calls: hide_companion
// skips drawing the robot companion, its shadow and its crosshair in ordinary play;
// double_robot_mission_time doubles a robot mission's initial time limit; the pause menu's Options
// entry opens the application's settings menu instead of the game's own screen.

#include "recomp.h"

#include <cstdint>

extern "C" {

// objPrintObject (a3), the HUD overlay's crosshair pass (a0) and shadowGenerate (s7): non-zero
// when the object is the player's companion robot in ordinary play, so it is not drawn.
int dwg_hide_companion(uint8_t* rdram, uint32_t object);
// The mission's initial deadline (t8): doubled with the option on. A limit of 0 or below, or one
// whose result would not fit the game's signed 16-bit counter, throws std::runtime_error.
int32_t dwg_robot_mission_allowance(int32_t tenths);
// pauseSetScreen: a request for the Options screen (a0 = 6) shows the main screen (a0 = 1) and
// raises the settings request; with no request registered the program ends.
void dwg_route_pause_settings(recomp_context* ctx);

} // extern "C"
