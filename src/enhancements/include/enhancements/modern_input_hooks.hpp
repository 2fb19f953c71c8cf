#pragma once

// The modern input routing: the hooks that translate the controller state where the game consumes
// it. The joypad read routes the shared joypad record for the player whose control transaction is
// open; the control-table hook points the game's Jump and Crouch at two virtual buttons above the
// console's sixteen; the interaction hook accepts the host's Interact bit as A; and two small
// hooks fix the robot's pitch sign and check the companion's controller (the weapon-cycle gate the
// modernization keeps, beside the weapon shortcuts that ask it too).
// Under the modern scheme physical A and B are Jump and Crouch in gameplay and accept and back in
// menus, the left stick moves, the right stick and the mouse look, and R is the physical aim button.
// All hooks run on the game thread; guest data that fails its checks leaves the game's values as
// they are.

#include <cstdint>

#include "enhancements/presentation_hooks.hpp" // gameplay_mode_word: non-zero outside ordinary gameplay
#include "recomp.h"

namespace dwg::enhancements {

// The game's joypad record, shared by every controller read.
inline constexpr uint32_t joypad_held_word = 0x800F6DA0u;
inline constexpr uint32_t joypad_pressed_word = 0x800F6DA4u;
inline constexpr uint32_t joypad_released_word = 0x800F6DA8u;
inline constexpr uint32_t joypad_stick_x_word = 0x800F6DACu;
inline constexpr uint32_t joypad_stick_y_word = 0x800F6DB0u;
inline constexpr uint32_t joypad_second_stick_x_word = 0x800F6DB4u;
inline constexpr uint32_t joypad_second_stick_y_word = 0x800F6DB8u;
// The game's current control table, its Expert table, and that table's Jump and Crouch masks.
inline constexpr uint32_t control_table_pointer_word = 0x800A18B0u;
inline constexpr uint32_t expert_control_table = 0x800A18D8u;
inline constexpr uint32_t control_jump_entry_word = 0x800A18E4u;
inline constexpr uint32_t control_crouch_entry_word = 0x800A18E8u;

// Console buttons, the host's bits above them in the read, and the routing's virtual buttons.
inline constexpr uint32_t button_a = 0x8000u;
inline constexpr uint32_t button_b = 0x4000u;
inline constexpr uint32_t button_r = 0x0010u;
inline constexpr uint32_t button_c_up = 0x0008u;
inline constexpr uint32_t button_c_down = 0x0004u;
inline constexpr uint32_t button_c_left = 0x0002u;
inline constexpr uint32_t button_c_right = 0x0001u;
inline constexpr uint32_t button_interact = 0x0040u;
inline constexpr uint32_t virtual_jump = 0x10000u;
inline constexpr uint32_t virtual_crouch = 0x20000u;
// The native Jump (C-Up) and Crouch (C-Down) masks of the control table.
inline constexpr uint32_t native_jump_entry = 0x0008u;
inline constexpr uint32_t native_crouch_entry = 0x0004u;

// The points where the control diagnostics attach, with the values their lines show: `route` when
// the menu-path actions change, `player_input` when the gameplay direct actions change,
// `native_lockout` when a native input lockout drops a routed frame. None by default.
enum class InputRoutePoint { route, player_input, native_lockout };
struct InputRouteValues {
    uint32_t controller = 0;
    bool modern = false;
    uint32_t gameplay_mode = 0;
    uint32_t player = 0;
    uint8_t state = 0;                     // the player's native state byte
    uint8_t timer_56b = 0, timer_577 = 0; // the native lockout timers
    uint16_t sampled = 0, suppressed = 0;
    uint16_t actions = 0; // menu path: sampled & ~suppressed; gameplay: the direct actions
    uint16_t previous = 0;
    uint32_t physical = 0; // the held word as read
    uint32_t held = 0, pressed = 0, released = 0;
    uint16_t movement = 0;
};
using InputRouteTrace = void (*)(InputRoutePoint point, const InputRouteValues& values);
void set_input_route_trace(InputRouteTrace trace);

} // namespace dwg::enhancements

extern "C" {

// controlReadJoypad, after the controller s0 was read into the joypad record: routes the record.
void dwg_route_modern_input(uint8_t* rdram, recomp_context* ctx);

// controlPlayer, for player s0: the Expert table with Jump and Crouch on the virtual buttons inside
// an active modern scope, the native masks otherwise.
void dwg_select_modern_control_table(uint8_t* rdram, recomp_context* ctx);

// After joyGetPressed in the world-interaction and shared-dialogue controllers: Interact (v0 bit
// 0x0040) counts as A as well.
void dwg_route_interaction_buttons(recomp_context* ctx);

// sidekickControl (pitch in v1, record in s0) and func_8003109C (pitch in s0, record pointer at
// sp + 0x19C): the robot's pitch negated for a player whose byte + 0x10D is 1, under the scheme.
void dwg_route_robot_pitch(uint8_t* rdram, recomp_context* ctx);
void dwg_route_robot_target_pitch(uint8_t* rdram, recomp_context* ctx);

// sidekickControl, companion object in s0: releases the companion from a controller that is not
// there.
void dwg_validate_companion_controller(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
