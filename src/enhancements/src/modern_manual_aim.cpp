// The hooks around the game's manual aim: the entry's bounds and capture, the scope request, the
// zoom input and the return's look, ordinary or within the boss fight's authored bounds.

#include "enhancements/modern_look_hooks.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "enhancements/options.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

thread_local ManualAimScope manual_aim_scope{};

// Named apart: the enhancement sources are compiled in unity batches.
namespace manual_aim {

namespace guest = dwg::guest;

constexpr auto relaxed = std::memory_order_relaxed;
// The entry reads the player up to its look rates, the return up to its zoom velocity; the boss
// aim's checks read the player up to + 0xFF.
constexpr uint32_t entry_player_bytes = 0x1EC;
constexpr uint32_t return_player_bytes = 0x1F4;
// The routine's frame: its two output addresses at sp + 0x18 and + 0x1C, its timestep at + 0x20;
// the caller's boss aim bounds end at sp + 0x70.
constexpr uint32_t output_slots = 0x18;
constexpr uint32_t timestep_slot = 0x20;
constexpr uint32_t entry_frame_bytes = 0x20;
constexpr uint32_t boss_frame_bytes = 0x70;
constexpr uint32_t boss_yaw_range = 0x62;   // i16
constexpr uint32_t boss_pitch_margin = 0x66; // i16
constexpr uint32_t boss_lowest_pitch = 0x68; // i32
constexpr uint32_t boss_highest_pitch = 0x6C; // i32
constexpr int32_t free_turn = 0x2800;
constexpr int32_t widest_yaw_range = 0x57FF;
constexpr double widest_aspect = 3.5555555555555554;

std::atomic<ManualAimTrace> trace{nullptr};

void report(ManualAimPoint point, const ManualAimScope& record, const uint8_t* rdram, const recomp_context* ctx,
            ManualAimValues values = {}) {
    if (const ManualAimTrace installed = trace.load()) {
        values.record = record;
        values.rdram = rdram;
        values.ctx = ctx;
        installed(point, values);
    }
}

gpr sign_extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

int16_t wrap(int32_t angle) { return static_cast<int16_t>(static_cast<uint16_t>(angle)); }

void write_output(uint8_t* rdram, uint32_t address, int32_t value) {
    if (address != 0 && guest::valid(address, 2, 2)) guest::write_u16(rdram, address, static_cast<uint16_t>(value));
}

// The horizontal bound follows the output aspect ratio up to 32:9; the vertical one is the game's
// half field of view.
void widen_bounds(uint8_t* rdram, recomp_context* ctx) {
    const float aspect = output_aspect_ratio.load(relaxed);
    const float fov = guest::read_f32(rdram, field_of_view_word);
    if (static_cast<int32_t>(ctx->r6) <= 0 || static_cast<int32_t>(ctx->r7) <= 0 || !std::isfinite(aspect) ||
        aspect <= 0 || !std::isfinite(fov) || fov <= 0) {
        return;
    }
    const double half = std::clamp(static_cast<double>(fov), 1.0, 90.0) * M_PI / 360.0;
    const double wide = std::atan(std::tan(half) * std::clamp(static_cast<double>(aspect), 1.0, widest_aspect));
    ctx->r6 = sign_extended(static_cast<int32_t>(std::lround(wide * 32768.0 / M_PI)));
    ctx->r7 = sign_extended(static_cast<int32_t>(std::lround(half * 32768.0 / M_PI)));
}

// The boss fight's aim: the view turns freely by up to 0x2800 around the transaction's entry
// heading, the game's own offsets carry the rest within the authored bounds.
void bound_boss_aim(uint8_t* rdram, const recomp_context* ctx, const ManualAimScope& record, float scale) {
    const uint32_t player = record.player;
    const int16_t yaw_offset = guest::read_s16(rdram, player + player_look_offset_1ce);
    const int16_t pitch_offset = guest::read_s16(rdram, player + player_look_offset_1e0);
    const int16_t base = wrap(record.heading + yaw_offset);
    const LookAngles angles = modern_direct_look_angles(record.right_x, record.right_y, record.mouse_x, record.mouse_y,
                                                        base, static_cast<int16_t>(std::clamp<int32_t>(
                                                                  record.pitch + pitch_offset, -32768, 32767)),
                                                        record.timestep, scale);
    guest::write_u16(rdram, player + player_heading, static_cast<uint16_t>(angles.heading));

    const ModernPlayerScope* scope = active_scope_for_player(rdram, player);
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    if (scope == nullptr || !guest::valid(sp, boss_frame_bytes)) {
        game_hooks::fatal_exit("DWG boss aim lost native player/stack ownership\n");
    }
    const int32_t lowest = static_cast<int32_t>(guest::read_u32(rdram, sp + boss_lowest_pitch));
    const int32_t highest = static_cast<int32_t>(guest::read_u32(rdram, sp + boss_highest_pitch));
    const int32_t range = guest::read_u16(rdram, sp + boss_yaw_range);
    const int32_t margin = guest::read_s16(rdram, sp + boss_pitch_margin);
    if (lowest < -32768 || lowest > highest || highest > 32767 || range > widest_yaw_range || margin < 0 ||
        lowest - margin < -32768 || highest + margin > 32767) {
        game_hooks::fatal_exit("DWG invalid native boss aim bounds: %d %d %d %d\n", lowest, highest, range, margin);
    }

    const int32_t turned = wrap(angles.heading - base) + wrap(base - scope->entry_heading);
    const int32_t reach = std::clamp(turned, -range - free_turn, range + free_turn);
    const int32_t free = std::clamp(reach, -free_turn, free_turn);
    guest::write_u16(rdram, player + player_heading, static_cast<uint16_t>(wrap(scope->entry_heading + free)));
    guest::write_u16(rdram, player + player_look_offset_1ce, static_cast<uint16_t>(reach - free));

    const int32_t carried = std::clamp<int32_t>(angles.pitch, lowest - margin, highest + margin);
    const int32_t pitch = std::clamp(carried, lowest, highest);
    guest::write_u16(rdram, player + player_pitch, static_cast<uint16_t>(pitch));
    guest::write_u16(rdram, player + player_look_offset_1e0, static_cast<uint16_t>(carried - pitch));

    const std::array<int32_t, 4>& sticks = scope->routed_stick_words;
    guest::write_u32(rdram, joypad_stick_x_word, static_cast<uint32_t>(sticks[0]));
    guest::write_u32(rdram, joypad_second_stick_x_word, static_cast<uint32_t>(sticks[1]));
    guest::write_u32(rdram, joypad_stick_y_word, static_cast<uint32_t>(sticks[2]));
    guest::write_u32(rdram, joypad_second_stick_y_word, static_cast<uint32_t>(sticks[3]));
    write_output(rdram, record.first_output, reach - free);
    write_output(rdram, record.second_output, carried - pitch);
}

} // namespace manual_aim

void set_manual_aim_trace(ManualAimTrace installed) { manual_aim::trace.store(installed); }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_adjust_modern_manual_aim_rate(uint8_t* rdram, recomp_context* ctx) {
    namespace aim = enh::manual_aim;
    namespace guest = dwg::guest;
    enh::manual_aim_scope = {};
    if (rdram == nullptr || ctx == nullptr) return;
    const int c = enh::active_modern_input_controller;
    if (c < 0 || c >= enh::modern_controller_count) return;
    const enh::ModernPlayerScope& routed = enh::modern_player_scopes[static_cast<size_t>(c)];
    const uint32_t player = static_cast<uint32_t>(ctx->r5);
    if (!routed.active || !routed.snapshot_valid || routed.player != player ||
        !guest::valid(player, aim::entry_player_bytes)) {
        return;
    }
    const bool special = guest::read_u32(rdram, player + enh::player_special_aim) != 0;
    const int32_t native_bounds[2] = {static_cast<int32_t>(ctx->r6), static_cast<int32_t>(ctx->r7)};
    if (!special) aim::widen_bounds(rdram, ctx);

    enh::ManualAimScope& record = enh::manual_aim_scope;
    record.player = player;
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    const bool frame = guest::valid(sp, aim::entry_frame_bytes + 4);
    if (guest::valid(sp, aim::entry_frame_bytes)) {
        record.first_output = guest::read_u32(rdram, sp + aim::output_slots);
        record.second_output = guest::read_u32(rdram, sp + aim::output_slots + 4);
    }
    record.heading = guest::read_s16(rdram, player + enh::player_heading);
    record.pitch = guest::read_s16(rdram, player + enh::player_pitch);
    record.filter_words = {guest::read_u32(rdram, player + enh::player_look_rate_1e4),
                           guest::read_u32(rdram, player + enh::player_look_rate_1e8)};
    const enh::AimSample& sample = enh::aims[static_cast<size_t>(c)];
    record.right_x = sample.right_x.load(aim::relaxed);
    record.right_y = sample.right_y.load(aim::relaxed);
    record.mouse_x = sample.consumed_mouse_x.load(aim::relaxed);
    record.mouse_y = sample.consumed_mouse_y.load(aim::relaxed);
    if (frame) {
        const float step = guest::read_f32(rdram, sp + aim::timestep_slot);
        if (std::isfinite(step) && step > 0) record.timestep = step;
    }
    record.physical_aim = true;
    const enh::ModernPlayerScope* own = enh::active_scope_for_player(rdram, player);
    if (own != nullptr && own->snapshot_valid && guest::read_u8(rdram, player) == c) {
        record.physical_aim = (own->held & enh::button_r) != 0;
    }
    record.captured = true;

    const int32_t x = dwg::modern_input::manual_aim_axis(sample.aim_x.load(aim::relaxed));
    const int32_t y = dwg::modern_input::manual_aim_axis(sample.aim_y.load(aim::relaxed));
    if (special) {
        guest::write_u32(rdram, enh::joypad_stick_x_word, static_cast<uint32_t>(x));
        guest::write_u32(rdram, enh::joypad_second_stick_x_word, static_cast<uint32_t>(x));
        guest::write_u32(rdram, enh::joypad_stick_y_word, static_cast<uint32_t>(y));
        guest::write_u32(rdram, enh::joypad_second_stick_y_word, static_cast<uint32_t>(y));
    }
    aim::report(enh::ManualAimPoint::manual_aim, record, rdram, ctx,
                {.native_bounds = {native_bounds[0], native_bounds[1]}, .axes = {x, y}});
}

extern "C" void dwg_select_modern_scope(uint8_t*, recomp_context* ctx) {
    if (ctx == nullptr) return;
    const enh::ManualAimScope& record = enh::manual_aim_scope;
    if (record.captured && record.player == static_cast<uint32_t>(ctx->r16) && !record.physical_aim) ctx->r9 = 0;
}

extern "C" int dwg_scope_input_active(uint8_t* rdram, uint32_t player, int native_eligible) {
    namespace guest = dwg::guest;
    if (rdram == nullptr) return native_eligible;
    const enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->snapshot_valid || guest::read_u8(rdram, player) != enh::active_modern_input_controller) {
        return native_eligible;
    }
    return (scope->held & enh::button_r) != 0 ? native_eligible : 0;
}

extern "C" void dwg_finalize_modern_manual_aim(uint8_t* rdram, recomp_context* ctx) {
    namespace aim = enh::manual_aim;
    namespace guest = dwg::guest;
    const enh::ManualAimScope record = enh::manual_aim_scope;
    enh::manual_aim_scope = {};
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t player = static_cast<uint32_t>(ctx->r16);
    if (!record.captured || record.player != player || !guest::valid(player, aim::return_player_bytes)) return;
    aim::report(enh::ManualAimPoint::scope, record, rdram, ctx);

    float scale = 1.0f;
    const float zoom = guest::read_f32(rdram, player + enh::player_zoom);
    if (static_cast<int32_t>(ctx->r2) == 1 && std::isfinite(zoom) && zoom >= 1.0f && zoom <= 5.0f) scale = 1.0f / zoom;

    if (guest::read_u32(rdram, player + enh::player_special_aim) != 0) {
        aim::bound_boss_aim(rdram, ctx, record, scale);
        return;
    }
    const enh::LookAngles angles = enh::modern_direct_look_angles(
        record.right_x, record.right_y, record.mouse_x, record.mouse_y, record.heading, record.pitch, record.timestep,
        scale);
    guest::write_u16(rdram, player + enh::player_heading, static_cast<uint16_t>(angles.heading));
    if (enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player)) {
        scope->heading_staged = scope->pitch_staged = scope->look_staged = true;
        scope->staged_heading = angles.heading;
        scope->staged_pitch = angles.pitch;
    }
    aim::write_output(rdram, record.first_output, 0);
    aim::write_output(rdram, record.second_output, 0);
}
