#pragma once

// Sprint: while sprinting is requested the first player on foot moves up to 1.5 times faster. A
// multiplier ramps up while the request holds and back down when it does not, and scales the speed
// operands the three characters' locomotion routines load; composed velocity, collision feedback,
// the stored speed and the time step are never touched. Game thread only; the state is per thread.

#include "recomp.h"

#include <cstdint>

namespace dwg::modernization {

struct SprintState {
    float multiplier = 1.0f; // 1.0 .. 1.5
    uint32_t object = 0;     // the object and player record the multiplier belongs to (0 = none)
    uint32_t player = 0;
    int32_t previous_mode = 0; // the sprint mode seen by the last action step
    bool toggled = false;

    friend bool operator==(const SprintState&, const SprintState&) = default;
};

namespace sprint {
inline constexpr float ramp_up = 0.1f;    // per tick
inline constexpr float ramp_down = 0.16f; // per tick
inline constexpr float max_ticks = 4.0f;  // counted per frame
inline constexpr float rest = 1.0f;
inline constexpr float top = 1.5f;
} // namespace sprint

// This thread's sprint state (a save state captures it).
SprintState& sprint_state();

// The multiplier after a frame of `ticks` ticks: 1.0 for a value that is not finite; otherwise the
// current value clamped to 1.0 .. 1.5, kept for negative ticks, raised by 0.1 or lowered by 0.16 per
// tick (at most 4 ticks) within the bounds.
float advance_sprint_multiplier(float current, bool requested, float ticks);

// Whether sprint may scale this player's movement now: an ordinary grounded traversal, no robot or
// special movement, no physical aim, and the game neither paused, idle nor in a cinematic.
bool sprint_compatible(uint8_t* rdram, uint32_t player);

// Whether sprinting is requested: the SPRINT sample in hold mode, the toggle in toggle mode.
bool sprint_requested();

// The action step's part for sprint: a changed mode (or mode off) resets everything; in toggle mode a
// rising edge of the SPRINT sample (`held` now, `previously_held` at the last step) flips the toggle.
void sprint_mode_step(bool held, bool previously_held);

} // namespace dwg::modernization

extern "C" {

void dwg_begin_sprint_control(uint8_t* rdram, recomp_context* ctx);
float dwg_sprint_speed_operand(uint8_t* rdram, uint32_t player, float native_operand);
// Read-only trace of the movement composition, with DWG_CONTROL_TRACE set.
void dwg_trace_movement_composition(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
