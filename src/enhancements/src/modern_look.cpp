// The modern look's angles and their staging for one player-control transaction.

#include "enhancements/modern_look_hooks.hpp"

#include <algorithm>
#include <cmath>

#include "enhancements/modern_player_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart: the enhancement sources are compiled in unity batches.
namespace look {

namespace guest = dwg::guest;

constexpr auto relaxed = std::memory_order_relaxed;
constexpr double most_counted_timestep = 8.0;
constexpr double timestep_per_second = 60.0;
constexpr double mouse_degrees_per_count = -0.075;

// One axis's delta: `rate` degrees a second at full deflection, the stick clamped to -1..1.
int32_t axis_delta(float stick, float mouse, float timestep, double k, float scale, double rate) {
    if (!std::isfinite(stick) || !std::isfinite(mouse) || !std::isfinite(timestep) || timestep <= 0 ||
        !std::isfinite(k) || k <= 0 || !(scale >= 0)) {
        return 0;
    }
    const double v = -rate * std::clamp(static_cast<double>(stick), -1.0, 1.0);
    const double counted = std::min(static_cast<double>(timestep), most_counted_timestep);
    const double degrees = v * counted / timestep_per_second * k + mouse * mouse_degrees_per_count * scale;
    const double units = std::round(degrees * angle_units_per_degree);
    // A mouse sum can be arbitrarily large; NaN cannot come from finite inputs.
    return static_cast<int32_t>(std::clamp(units, -32768.0, 32767.0));
}

} // namespace look

LookAngles modern_direct_look_angles(float right_x, float right_y, float mouse_x, float mouse_y, int16_t heading,
                                     int16_t pitch, float timestep, float scale) {
    const double k = joystick_sensitivity.load(look::relaxed) / 100.0 * scale;
    const double kx = joystick_sensitivity_x.load(look::relaxed) * k / 100.0;
    const double ky = joystick_sensitivity_y.load(look::relaxed) * k / 100.0;
    LookAngles angles;
    angles.yaw_delta = look::axis_delta(right_x, mouse_x, timestep, kx, scale, 240.0);
    angles.pitch_delta = look::axis_delta(right_y, mouse_y, timestep, ky, scale, 180.0);
    angles.heading = static_cast<int16_t>(static_cast<uint16_t>(heading + angles.yaw_delta));
    angles.pitch = static_cast<int16_t>(std::clamp(pitch + angles.pitch_delta, -int32_t{look_pitch_limit},
                                                   int32_t{look_pitch_limit}));
    return angles;
}

void stage_modern_direct_look(uint8_t* rdram, ModernPlayerScope& scope, int controller, float timestep) {
    namespace guest = look::guest;
    if (rdram == nullptr || scope.heading_staged || controller < 0 || controller >= modern_controller_count ||
        !guest::valid(scope.player, player_pitch + 2)) {
        return;
    }
    const AimSample& aim = aims[static_cast<size_t>(controller)];
    const LookAngles angles = modern_direct_look_angles(
        aim.right_x.load(look::relaxed), aim.right_y.load(look::relaxed), aim.consumed_mouse_x.load(look::relaxed),
        aim.consumed_mouse_y.load(look::relaxed), scope.entry_heading, scope.entry_pitch, timestep, 1.0f);
    scope.heading_staged = scope.pitch_staged = scope.look_staged = true;
    scope.staged_heading = angles.heading;
    scope.staged_pitch = angles.pitch;
    guest::write_u16(rdram, scope.player + player_heading, static_cast<uint16_t>(angles.heading));
    guest::write_u16(rdram, scope.player + player_pitch, static_cast<uint16_t>(angles.pitch));
}

} // namespace dwg::enhancements
