#pragma once

// The modern look: the right stick and the mouse turn and tilt the view directly, in angle per
// second, instead of through the game's stick filters. Also the hooks around the game's manual aim
// (first-person aim, the zoom scope and the bounded boss-fight aim), the camera selection that keeps
// the ordinary attached camera, the boss aim response and the target reticle, which is drawn only
// while the physical aim button is held. All hooks run on the game thread; the records here are its
// own.

#include <array>
#include <cstdint>

#include "enhancements/modern_controls.hpp"
#include "recomp.h"

namespace dwg::enhancements {

// 65536 game angle units a turn.
inline constexpr double angle_units_per_degree = 182.04444444444445;
inline constexpr double angle_units_per_radian = 10430.378350470453;
inline constexpr int16_t look_pitch_limit = 0x3F00;

// Player record fields of the manual aim.
inline constexpr uint32_t player_special_aim = 0xFC; // u32, non-zero in the bounded boss-fight aim
inline constexpr uint32_t player_zoom = 0x1EC;       // f32
// The game's vertical field of view in degrees.
inline constexpr uint32_t field_of_view_word = 0x800FB078u;

struct LookAngles {
    int16_t heading = 0, pitch = 0;
    int32_t yaw_delta = 0, pitch_delta = 0;
    bool operator==(const LookAngles&) const = default;
};

// The look from the right stick (-1..1) and mouse motion over one timestep (1 = 1/60 s, at most 8
// counted): 240 degrees of yaw and 180 of pitch a second at full deflection and 100 %, 0.075 degree
// a mouse count, both scaled by `scale`; positive input lowers heading and pitch. An axis whose
// inputs are not usable (not finite, a timestep not above 0, a negative scale) does not move.
LookAngles modern_direct_look_angles(float right_x, float right_y, float mouse_x, float mouse_y, int16_t heading,
                                     int16_t pitch, float timestep, float scale);

// Once per transaction: the look of the controller's sample from the scope's entry heading and
// pitch, staged in the scope and written to the player at once. Nothing when a heading is already
// staged or the player's pitch field is not in guest memory.
void stage_modern_direct_look(uint8_t* rdram, ModernPlayerScope& scope, int controller, float timestep);

// What the manual aim routine's entry saw, consumed at its return.
struct ManualAimScope {
    uint32_t player = 0;
    uint32_t first_output = 0, second_output = 0; // the routine's two 16-bit outputs
    int16_t heading = 0, pitch = 0;
    std::array<uint32_t, 2> filter_words{}; // player + 0x1E4, + 0x1E8
    float right_x = 0, right_y = 0;
    float mouse_x = 0, mouse_y = 0;
    float timestep = 1.0f;
    bool physical_aim = false;
    bool captured = false;
    bool operator==(const ManualAimScope&) const = default;
};

extern thread_local ManualAimScope manual_aim_scope;
extern thread_local bool target_reticle_visible;       // true at start
extern thread_local bool target_reticle_interpolation; // false at start

// The points where the manual-aim diagnostics attach: `manual_aim` at the entry's capture, `scope`
// at the return. None by default.
enum class ManualAimPoint { manual_aim, scope };
struct ManualAimValues {
    ManualAimScope record;          // as captured
    const uint8_t* rdram = nullptr; // guest memory, for what the lines read of the player and frame
    const recomp_context* ctx = nullptr; // the routine's registers as the hook leaves them
    // manual_aim: the bounds (a2, a3) as the game passed them; the controller's aim axes as native
    // stick values.
    int32_t native_bounds[2] = {0, 0};
    int32_t axes[2] = {0, 0};
};
using ManualAimTrace = void (*)(ManualAimPoint point, const ManualAimValues& values);
void set_manual_aim_trace(ManualAimTrace trace);

} // namespace dwg::enhancements

extern "C" {

// controlGetManualAim's entry (player a1, bounds a2 and a3): widens the horizontal bound with the
// output aspect ratio and captures the aim for the return.
void dwg_adjust_modern_manual_aim_rate(uint8_t* rdram, recomp_context* ctx);

// controlGetManualAim, scope request t1: the zoom scope only from the physical aim button.
void dwg_select_modern_scope(uint8_t* rdram, recomp_context* ctx);

// controlGetManualAim's return (player s0, zoom eligibility v0): the look applied in angle per
// second; in the boss-fight aim kept within the authored bounds. Ends the process with status 1
// on "DWG boss aim lost native player/stack ownership" and "DWG invalid native boss aim bounds".
void dwg_finalize_modern_manual_aim(uint8_t* rdram, recomp_context* ctx);

// The fine-aim handlers' zoom input: eligible only while the physical aim button is held.
int dwg_scope_input_active(uint8_t* rdram, uint32_t player, int native_eligible);

// The game's camera selector (player s0): the level's static camera result ignored (v0 = 0), and
// the player-attached camera chosen (v1 = 11), for a player under modern control.
void dwg_suppress_modern_level_camera(uint8_t* rdram, recomp_context* ctx);
void dwg_select_modern_attached_camera(uint8_t* rdram, recomp_context* ctx);

// The boss-fight aim gain: 1 while the mouse moves under modern control, so it moves the aim at
// once. Throws std::runtime_error "Invalid native boss aim response gain" for an authored gain that
// is not finite and within 0..1 then.
float dwg_modern_aim_response(uint8_t* rdram, uint32_t player, float authored);

// frontPlayerTarget (player a1): whether the reticle is drawn and its cursor interpolated.
void dwg_prepare_target_reticle(uint8_t* rdram, recomp_context* ctx);
int dwg_should_draw_target_reticle();
int dwg_should_interpolate_target_reticle();

} // extern "C"
