#pragma once

// The modern action travel: in the game an action (a jump, a crouch roll, a crawl, powered flight)
// travels along the actor's facing. Under the modern scheme the actor keeps facing where the player
// looks while the action travels where the left stick pointed. These hooks capture the travel
// direction when an action starts (the momentum of the walk at a Jump or Crouch edge, the grounded
// travel at the crouch handlers' entry, the airborne adoption), supply it to the game's own
// trigonometric composition and projection in the action handlers, and steer powered flight along
// it. The dispatch commit of the player control turns the remaining velocity into the look's basis
// when the action ends. Every inconsistency leaves the game's heading and velocity as they are; all
// hooks run on the game thread and the travel records are its own.

#include <cstdint>

#include "enhancements/modern_controls.hpp"
#include "recomp.h"

namespace dwg::enhancements {

// The action routines keep their post-collision projection angle (i16) at sp + 0x2C.
inline constexpr uint32_t action_projection_slot = 0x2C;

// The controller's travel of the action the player is in: the scheme on, the travel valid for this
// player and the player's state 1..3. Otherwise the controller's travel is cleared and the result is
// null; an unusable player or a controller byte above 3 gives null and clears nothing.
ModernActionTravel* modern_action_travel_in_progress(uint8_t* rdram, uint32_t player);
// The same travel for a hook that only looks: null where the above would clear, and nothing cleared.
const ModernActionTravel* observed_modern_action_travel(const uint8_t* rdram, uint32_t player);

// The points where the action diagnostics attach, with the values their lines show.
// `restore` / `reject`: the momentum hook kept the recorded walk or put back the velocity before the
// edge; `grounded_heading`: the crouch handlers' entry; `airborne_adopt`: a travel adopted for the
// airborne state; `basis` / `projection_basis`: the travel heading given to the composition and
// the projection. None by default.
enum class ActionTravelPoint { restore, reject, grounded_heading, airborne_adopt, basis, projection_basis };
struct ActionTravelValues {
    uint32_t controller = 0;
    uint32_t player = 0, object = 0;
    uint8_t state = 0;        // the player's native state byte
    ModernActionTravel before; // the controller's travel before the hook
    ModernActionTravel after;  // and after it
    float forward = 0, lateral = 0; // the local velocity as the hook leaves it
    // restore / reject: the momentum the borrowed pass recorded.
    float before_forward = 0, before_lateral = 0;
    float timestep = 0;
    uint16_t buttons = 0;
    int16_t heading = 0;
    // grounded_heading: the movement delta (a2), the outer controller's heading (a3) and the stick's
    // movement directions.
    int32_t movement_delta = 0;
    int16_t outer_heading = 0;
    uint16_t isolated_move = 0;
    // airborne_adopt: the entry state and the velocity before the adoption, and the speed it became.
    uint8_t from = 0;
    float local_forward = 0, local_lateral = 0;
    float canonical = 0;
    // basis / projection_basis: the heading given to the game, the actor's facing (object + 0x00),
    // and the projection angle the game had.
    int16_t composition_heading = 0;
    int16_t actor_heading = 0;
    int16_t native_projection = 0, travel_projection = 0;
};
using ActionTravelTrace = void (*)(ActionTravelPoint point, const ActionTravelValues& values);
void set_action_travel_trace(ActionTravelTrace trace);

} // namespace dwg::enhancements

extern "C" {

// The character controllers after state zero's action dispatch (player s0): an action edge that led
// into states 1..3 keeps the walk's momentum as forward travel and starts the travel along the
// recorded heading; any other puts back the velocity recorded before the edge.
void dwg_restore_modern_action_momentum(uint8_t* rdram, uint32_t player);

// The entries of the crouch, roll and crawl handlers (player s0, timestep bits from the caller's
// frame): stages the look for the frame and, with the left stick moving, starts the travel along the
// outer controller's heading (a3).
void dwg_prepare_modern_grounded_action_travel(uint8_t* rdram, recomp_context* ctx, uint32_t player,
                                               uint32_t timestep_bits);

// The airborne handler's entry (object a0, player a1): adopts the travel of the jump, the velocity
// becoming pure forward travel along it.
void dwg_prepare_modern_airborne_travel(uint8_t* rdram, recomp_context* ctx);

// Around the powered flight steering call (player s0): the steering is given the travel heading (a0,
// and a1 with the stick neutral), and its result becomes the travel heading while the actor keeps
// facing the look (v0).
void dwg_begin_modern_flight_steering(uint8_t* rdram, recomp_context* ctx, uint32_t player, uint32_t timestep_bits);
void dwg_end_modern_flight_steering(uint8_t* rdram, recomp_context* ctx, uint32_t player);

// Before the two trigonometric composition calls of the action movement (player s0): a0 = a2 = the
// travel's composition heading. Clears the controller's travel when no action of this player is in
// progress.
void dwg_select_modern_action_travel_heading(uint8_t* rdram, recomp_context* ctx, uint32_t player);

// Before the post-collision world-to-local projection (player s0): the projection angle at
// sp + 0x2C = minus the composition heading, the basis the displacement was composed in.
void dwg_select_modern_action_projection_basis(uint8_t* rdram, recomp_context* ctx, uint32_t player);

} // extern "C"
