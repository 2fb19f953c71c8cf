#pragma once

// The modern player control: every ordinary frame of the game's controlPlayer runs as one
// transaction for the player's controller. The begin hook verifies the player and its object and
// arms the controller's scope for the joypad read; at the state-zero dispatch the character's own
// fine-aim handler is borrowed once, on a copy of the caller's registers, with movement and look
// taken from the two sticks; the end of the dispatch commits the staged look; the end of
// controlPlayer gives back everything that was borrowed. Every inconsistency leaves the game's
// values as they are for that frame. All hooks run on the game thread; the scopes are its own.

#include <cstddef>
#include <cstdint>

#include "enhancements/modern_controls.hpp"
#include "recomp.h"

namespace dwg::enhancements {

// Player record fields the control hooks use.
inline constexpr uint32_t player_velocity_forward = 0x04; // f32, negative is forward
inline constexpr uint32_t player_velocity_lateral = 0x10; // f32
inline constexpr uint32_t player_heading = 0x11C;          // i16, 65536 a turn
inline constexpr uint32_t player_fine_aim_byte_13e = 0x13E;
inline constexpr uint32_t player_flight_steering = 0x14A; // u8, non-zero while powered flight steers
inline constexpr uint32_t player_look_offset_1ce = 0x1CE;  // i16
inline constexpr uint32_t player_look_filter_1dc = 0x1DC;  // i16
inline constexpr uint32_t player_target_pitch = 0x1DE;     // i16
inline constexpr uint32_t player_look_offset_1e0 = 0x1E0;  // i16
inline constexpr uint32_t player_pitch = 0x1E2;            // i16
inline constexpr uint32_t player_look_rate_1e4 = 0x1E4;    // f32
inline constexpr uint32_t player_look_rate_1e8 = 0x1E8;    // f32
inline constexpr uint32_t player_state = 0x568;            // u8: 0 ordinary, 1..2 crouch, 3 airborne, 5, 11 fine aim
inline constexpr uint32_t player_lockout_56b = 0x56B;
inline constexpr uint32_t player_fine_aim_byte_576 = 0x576;
inline constexpr uint32_t player_lockout_577 = 0x577;
inline constexpr uint32_t player_pose_history = 0x580; // u32
// The object: its facing (i16) at + 0x00, position at + 0x0C, its player at + 0x68.
inline constexpr uint32_t object_facing = 0x00;
inline constexpr uint32_t object_position = 0x0C;
inline constexpr uint32_t object_player = 0x68;
// controlPlayer keeps the player's object in its frame at sp + 0x90.
inline constexpr uint32_t control_player_object_slot = 0x90;

inline constexpr uint8_t state_ordinary = 0;
inline constexpr uint8_t state_airborne = 3;
inline constexpr uint8_t state_crouched_fire = 5;
inline constexpr uint8_t state_fine_aim = 11;

// The heading an action's travel is composed with: in the grounded crouch states (1 and 2) a
// backwards forward velocity (finite and positive) turns it by half a turn.
int16_t modern_action_composition_heading(const uint8_t* rdram, uint32_t player, int16_t movement_heading,
                                          uint8_t state);
// Keeps the actor's facing on the look during an action (states 1..3): the staged heading when one
// is staged (not in state 3 without powered flight), else the entry facing and heading when the
// scope has any movement.
void preserve_modern_action_facing(uint8_t* rdram, const ModernPlayerScope& scope, uint8_t state);

// The points where the control diagnostics attach. `frame_entry`: a begin kept the action travel of
// an action in progress; `control_end`: the end of a transaction; `travel_release`: the dispatch
// commit turned an ended action's velocity into the look's basis; `motion_producer`: the borrowed
// fine-aim pass returned; `locomotion_pose`: the pose hook replaced the native pose heading. None by
// default.
enum class PlayerControlPoint { frame_entry, control_end, travel_release, motion_producer, locomotion_pose };
struct PlayerControlValues {
    const uint8_t* rdram = nullptr; // guest memory, for what the lines read of the player and object
    uint32_t controller = 0;
    uint32_t player = 0;
    const ModernPlayerScope* scope = nullptr;   // the controller's scope
    const ModernActionTravel* travel = nullptr; // and its action travel
    // motion_producer: the timestep handed to the handler.
    float timestep = 0;
    // travel_release: the travel's composed heading, the look it was turned to and the local
    // velocity before the turn.
    int16_t from = 0, to = 0;
    float forward_before = 0, lateral_before = 0;
    // locomotion_pose: the native pose heading and the history word before they were zeroed.
    int32_t native_heading = 0;
    uint32_t history = 0;
};
using PlayerControlTrace = void (*)(PlayerControlPoint point, const PlayerControlValues& values);
void set_player_control_trace(PlayerControlTrace trace);
// Whether a trace is installed (the hooks gather their values only then).
bool player_control_traced();
// Hands one point with the controller's scope and travel (and the point's own values) to the
// installed trace.
void report_player_control(PlayerControlPoint point, const uint8_t* rdram, size_t controller,
                           PlayerControlValues values = {});

} // namespace dwg::enhancements

extern "C" {

// controlPlayer's entry, player s0 and the object at sp + 0x90: gives back a joypad record still
// lent out, resets the modern state on a new scheme revision, and opens and arms the scope of the
// player's controller when the scheme, the gameplay mode and the camera allow it.
void dwg_begin_modern_player_control(uint8_t* rdram, recomp_context* ctx);

// Where every character controller converges in controlPlayer, player s0: puts back the state byte
// and the two player bytes the borrowed pass lent, the action facing, the joypad record and the
// native Jump and Crouch masks.
void dwg_end_modern_player_control(uint8_t* rdram, recomp_context* ctx);

// At the state-zero dispatch of each character controller: runs the character's fine-aim handler
// once on a copy of ctx (a0 object, a1 player, a2 movement delta, a3 heading) with the routed
// movement and look, the state byte 11 and the timestep in the stack word sp + 0x10. An action edge
// with movement turns the velocity onto the stick direction and is recorded for the action
// momentum; any other edge above 0x001F gives state zero its own buttons back.
void dwg_apply_modern_l2_movement_and_vertical_look(uint8_t* rdram, recomp_context* ctx,
                                                    recomp_func_t* fine_aim_handler, uint32_t object, uint32_t player,
                                                    int32_t movement_delta, int32_t heading, uint32_t timestep);

// At the head of each state-zero handler (player a1): 1 once after the borrowed pass ran, so state
// zero's neutral update does not decelerate a second time.
uint32_t dwg_should_skip_borrowed_state_zero(uint8_t* rdram, uint32_t player);

// At the state-11 dispatch while the physical aim button is held: the fine-aim handler sees the
// right stick's axes.
void dwg_prepare_modern_native_fine_aim(uint8_t* rdram, uint32_t player);

// At the fine-aim entry branches: physical aim begins from the modern look (heading and pitch
// written and staged); the result is the target pitch to store.
int32_t dwg_modern_aim_entry_pitch(uint8_t* rdram, uint32_t player, int32_t native_pitch);

// After the state handler: commits the staged heading, facing and pitch, resets the native look
// filters, and releases or keeps the action travel.
void dwg_finalize_modern_character_dispatch(uint8_t* rdram, uint32_t player);

// The human models' pose heading: 0 under the modern scheme (the velocity-derived rotation is not
// added), the native heading otherwise.
int32_t dwg_modern_locomotion_pose_heading(uint8_t* rdram, uint32_t player, int32_t native_heading);

} // extern "C"
