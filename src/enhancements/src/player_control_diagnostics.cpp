// The lines of the player-control and manual-aim traces: the frame entry and the release of an
// action's travel (DWG_ACTION_TRACE), the borrowed pass, the pose heading, the end of a transaction
// and the manual aim's entry and return (DWG_CONTROL_TRACE). Every line reads the player and its
// object as the hook leaves them; an unusable address skips the line.

#include "enhancements/diagnostics.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "enhancements/options.hpp"
#include "guest_memory/guest_memory.hpp"

#include <array>
#include <atomic>

namespace dwg::enhancements::player_control_lines {

namespace mguest = dwg::guest;

// What the lines read: the player record up to its pose history, the object up to its world
// velocity (x at + 0x1C, z at + 0x24).
constexpr uint32_t player_bytes = player_pose_history + 4;
constexpr uint32_t object_velocity_x = 0x1C;
constexpr uint32_t object_velocity_z = 0x24;
constexpr uint32_t object_bytes = object_velocity_z + 4;
// The manual aim routine's stack words from its fifth argument (sp + 0x10) to its timestep (+ 0x20),
// and the player's zoom velocity after the zoom factor.
constexpr uint32_t manual_aim_stack_first = 0x10;
constexpr uint32_t manual_aim_stack_words = 5;
constexpr uint32_t player_zoom_velocity = player_zoom + 4;
constexpr uint32_t manual_aim_player_bytes = player_zoom_velocity + 4;

bool usable_player(uint32_t player) { return mguest::valid(player, player_bytes, 4); }
bool usable_object(uint32_t object) { return mguest::valid(object, object_bytes, 4); }

uint8_t state_of(const uint8_t* rdram, uint32_t player) { return mguest::read_u8(rdram, player + player_state); }
float f32(const uint8_t* rdram, uint32_t address) { return mguest::read_f32(rdram, address); }
double f64(const uint8_t* rdram, uint32_t address) { return static_cast<double>(mguest::read_f32(rdram, address)); }

void write_frame_entry(const PlayerControlValues& v) {
    const ModernActionTravel& travel = *v.travel;
    const uint8_t* rdram = v.rdram;
    if (!usable_player(v.player) || !usable_object(travel.object)) return;
    write_diagnostic_line("DWG_ACTION_FRAME_ENTRY player=%08X object=%08X state=%u movement_heading=%d "
                          "actor_heading=%d forward=%08X lateral=%08X velocity_x=%08X velocity_z=%08X "
                          "position_x=%08X position_z=%08X\n",
                          v.player, travel.object, state_of(rdram, v.player), travel.movement_heading,
                          mguest::read_s16(rdram, travel.object + object_facing),
                          mguest::read_u32(rdram, v.player + player_velocity_forward),
                          mguest::read_u32(rdram, v.player + player_velocity_lateral),
                          mguest::read_u32(rdram, travel.object + object_velocity_x),
                          mguest::read_u32(rdram, travel.object + object_velocity_z),
                          mguest::read_u32(rdram, travel.object + object_position),
                          mguest::read_u32(rdram, travel.object + object_position + 8));
}

void write_release(const PlayerControlValues& v) {
    if (!usable_player(v.player)) return;
    write_diagnostic_line("DWG_ACTION_RELEASE player=%08X state=%u from=%d to=%d local=(%.6f,%.6f)->(%.6f,%.6f)\n",
                          v.player, state_of(v.rdram, v.player), v.from, v.to, static_cast<double>(v.forward_before),
                          static_cast<double>(v.lateral_before), f64(v.rdram, v.player + player_velocity_forward),
                          f64(v.rdram, v.player + player_velocity_lateral));
}

// The borrowed pass: the look it handed the handler as stick input, the velocity it left.
void write_motion_producer(const PlayerControlValues& v) {
    if (!usable_player(v.player)) return;
    write_diagnostic_line("DWG_MOTION_PRODUCER player=%08X state=%u input=(%d,%d) local=(%.6f,%.6f) dt=%.6f\n",
                          v.player, state_of(v.rdram, v.player), v.scope->look_x, v.scope->look_y,
                          f64(v.rdram, v.player + player_velocity_forward),
                          f64(v.rdram, v.player + player_velocity_lateral), static_cast<double>(v.timestep));
}

void write_locomotion_pose(const PlayerControlValues& v) {
    if (v.native_heading == 0 && v.history == 0) return;
    write_diagnostic_line("DWG_LOCOMOTION_POSE player=%08X native=%d history=%d selected=0\n", v.player,
                          v.native_heading, static_cast<int32_t>(v.history));
}

// The transaction as it ends: the motion it produced (with a usable object) and the control state.
// Feedback: the local velocity, the object's world velocity, the rotation as facing, heading and
// pitch, the aim pose as the native look offsets (+ 0x1CE, + 0x1E0); the animation fields have no
// source here and print as 0. Control: the routed direct actions and C bits, the stick as read, the
// look, delta = the heading's change over the transaction, the pitch filter as the second native
// look rate (+ 0x1E8), applied = the borrowed pass ran, keys and pressed as the joypad was read.
void write_control_end(const PlayerControlValues& v) {
    const ModernPlayerScope& scope = *v.scope;
    const uint8_t* rdram = v.rdram;
    const uint32_t player = v.player;
    if (!usable_player(player)) return;
    const uint8_t state = state_of(rdram, player);
    const int16_t heading = mguest::read_s16(rdram, player + player_heading);
    const int16_t pitch = mguest::read_s16(rdram, player + player_pitch);
    const bool object = usable_object(scope.object);
    const int16_t facing = object ? mguest::read_s16(rdram, scope.object + object_facing) : int16_t{0};
    if (object) {
        write_diagnostic_line(
            "DWG_MOTION_FEEDBACK player=%08X state=%u local=(%.6f,%.6f) world=(%.6f,%.6f) rotation=(%d,%d,%d) "
            "animation=(%u,%u,%.6f) aim_pose=(%d,%d)\n",
            player, state, f64(rdram, player + player_velocity_forward), f64(rdram, player + player_velocity_lateral),
            f64(rdram, scope.object + object_velocity_x), f64(rdram, scope.object + object_velocity_z), facing,
            heading, pitch, 0u, 0u, 0.0, mguest::read_s16(rdram, player + player_look_offset_1ce),
            mguest::read_s16(rdram, player + player_look_offset_1e0));
    }
    const size_t c = v.controller;
    const AimSample& aim = aims[c];
    std::array<float, 3> position = scope.entry_position;
    if (object) {
        for (uint32_t i = 0; i < 3; ++i) position[i] = f32(rdram, scope.object + object_position + 4 * i);
    }
    write_diagnostic_line(
        "DWG_CONTROL controller=%d player=%08X state=%u->%u actions=%04X physical_aim=%d aim=(%.3f,%.3f) "
        "movement=(%d,%d) native_move=%04X isolated_move=%04X look_y=%d look_x=%d delta=%d facing=%d->%d "
        "yaw=%d->%d pitch=%d->%d locomotion_pose=%d position=(%.3f,%.3f,%.3f)->(%.3f,%.3f,%.3f) pitch_filter=%08X "
        "applied=%d keys=%08X pressed=%08X\n",
        static_cast<int>(c), player, scope.entry_state, state,
        routed_direct_action_buttons[c].load(std::memory_order_relaxed),
        physical_aim_buttons[c].load(std::memory_order_relaxed) != 0 ? 1 : 0,
        static_cast<double>(aim.aim_x.load(std::memory_order_relaxed)),
        static_cast<double>(aim.aim_y.load(std::memory_order_relaxed)), scope.native_stick_words[0],
        scope.native_stick_words[2], routed_movement_buttons[c].load(std::memory_order_relaxed),
        scope.movement_directions, scope.look_y, scope.look_x,
        static_cast<int16_t>(static_cast<uint16_t>(heading - scope.entry_heading)), scope.entry_facing,
        object ? facing : scope.entry_facing, scope.entry_heading, heading, scope.entry_pitch, pitch,
        static_cast<int32_t>(mguest::read_u32(rdram, player + player_pose_history)),
        static_cast<double>(scope.entry_position[0]), static_cast<double>(scope.entry_position[1]),
        static_cast<double>(scope.entry_position[2]), static_cast<double>(position[0]),
        static_cast<double>(position[1]), static_cast<double>(position[2]),
        mguest::read_u32(rdram, player + player_look_rate_1e8), scope.fine_aim_ran ? 1 : 0, scope.held,
        scope.pressed);
}

uint32_t stack_word(const uint8_t* rdram, uint32_t address) {
    return mguest::valid(address, 4, 4) ? mguest::read_u32(rdram, address) : 0;
}

int16_t output_value(const uint8_t* rdram, uint32_t address) {
    return address != 0 && mguest::valid(address, 2, 2) ? mguest::read_s16(rdram, address) : int16_t{0};
}

} // namespace dwg::enhancements::player_control_lines

namespace dwg::enhancements {

void write_player_control_line(PlayerControlPoint point, const PlayerControlValues& values) {
    namespace lines = player_control_lines;
    if (values.rdram == nullptr || values.scope == nullptr || values.travel == nullptr ||
        values.controller >= modern_controller_count) {
        return;
    }
    const bool action = diagnostic_enabled(DiagnosticVariable::action_trace);
    const bool control = diagnostic_enabled(DiagnosticVariable::control_trace);
    switch (point) {
    case PlayerControlPoint::frame_entry:
        if (action) lines::write_frame_entry(values);
        return;
    case PlayerControlPoint::travel_release:
        if (action) lines::write_release(values);
        return;
    case PlayerControlPoint::motion_producer:
        if (control) lines::write_motion_producer(values);
        return;
    case PlayerControlPoint::locomotion_pose:
        if (control) lines::write_locomotion_pose(values);
        return;
    case PlayerControlPoint::control_end:
        if (control) lines::write_control_end(values);
        return;
    }
}

void write_manual_aim_line(ManualAimPoint point, const ManualAimValues& v) {
    namespace lines = player_control_lines;
    namespace mguest = dwg::guest;
    const ManualAimScope& record = v.record;
    if (v.rdram == nullptr || v.ctx == nullptr || !mguest::valid(record.player, lines::manual_aim_player_bytes, 4)) {
        return;
    }
    const uint8_t* rdram = v.rdram;
    if (point == ManualAimPoint::scope) {
        write_diagnostic_line("DWG_SCOPE player=%08X physical_aim=%d eligible=%d zoom=%.6f velocity=%.6f\n",
                              record.player, record.physical_aim ? 1 : 0, static_cast<int32_t>(v.ctx->r2),
                              lines::f64(rdram, record.player + player_zoom),
                              lines::f64(rdram, record.player + lines::player_zoom_velocity));
        return;
    }
    const uint32_t sp = static_cast<uint32_t>(v.ctx->r29) + lines::manual_aim_stack_first;
    std::array<uint32_t, lines::manual_aim_stack_words> stack{};
    for (uint32_t i = 0; i < stack.size(); ++i) stack[i] = lines::stack_word(rdram, sp + 4 * i);
    const int c = active_modern_input_controller;
    const uint32_t keys = c >= 0 && c < modern_controller_count ? modern_player_scopes[static_cast<size_t>(c)].held : 0;
    write_diagnostic_line(
        "DWG_MANUAL_AIM args=%08X,%08X,%d,%d stack=%08X,%08X,%08X,%08X,%08X state=%u keys=%08X axes=%d,%d "
        "bounds=%d,%d fov=%.3f aspect=%.6f targets=%d,%d filters=%08X,%08X\n",
        static_cast<uint32_t>(v.ctx->r4), record.player, v.native_bounds[0], v.native_bounds[1], stack[0], stack[1],
        stack[2], stack[3], stack[4], lines::state_of(rdram, record.player), keys, v.axes[0], v.axes[1],
        static_cast<int32_t>(v.ctx->r6), static_cast<int32_t>(v.ctx->r7), lines::f64(rdram, field_of_view_word),
        static_cast<double>(output_aspect_ratio.load(std::memory_order_relaxed)),
        lines::output_value(rdram, record.first_output), lines::output_value(rdram, record.second_output),
        record.filter_words[0], record.filter_words[1]);
}

} // namespace dwg::enhancements
