#include "modernization/sprint.hpp"

#include "modernization/control_readings.hpp"
#include "modernization/game_state.hpp"
#include "modernization/options.hpp"
#include "player_records.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dwg::modernization {

namespace sprinting {
namespace {

thread_local SprintState sprint_now;

constexpr uint32_t compatible_player_readable = 0x56A;
constexpr uint32_t control_player_readable = 0x5C4;
constexpr uint32_t robot_control_byte = 0x10D;
constexpr uint32_t special_movement_byte = 0x19F;
constexpr uint32_t player_state_byte = 0x568;
constexpr uint32_t frame_readable = 0x98;
constexpr uint32_t frame_object = 0x90;
constexpr uint32_t frame_ticks = 0x94;

constexpr uint32_t trace_object_readable = 0x28;
constexpr uint32_t trace_frame_readable = 0x6C;
constexpr uint32_t trace_frame_timestep = 0x68;

void forget(uint32_t object, uint32_t player) {
    sprint_now.multiplier = sprint::rest;
    sprint_now.object = object;
    sprint_now.player = player;
}

bool control_trace_enabled() {
    static const bool enabled = std::getenv("DWG_CONTROL_TRACE") != nullptr;
    return enabled;
}

} // namespace
} // namespace sprinting

SprintState& sprint_state() { return sprinting::sprint_now; }

float advance_sprint_multiplier(float current, bool requested, float ticks) {
    if (!std::isfinite(current) || !std::isfinite(ticks)) return sprint::rest;
    const float start = std::clamp(current, sprint::rest, sprint::top);
    if (ticks < 0) return start;
    const float counted = std::min(ticks, sprint::max_ticks);
    if (requested) return std::min(sprint::top, start + sprint::ramp_up * counted);
    return std::max(sprint::rest, start - sprint::ramp_down * counted);
}

bool sprint_compatible(uint8_t* rdram, uint32_t player) {
    using namespace sprinting;
    if (rdram == nullptr || !guest::valid(player, compatible_player_readable)) return false;
    const ControlReadings& controls = control_readings();
    if (!controls.grounded_traversal_active(rdram, player)) return false;
    if (guest::read_u8(rdram, player + robot_control_byte) != 0 || guest::read_u8(rdram, player + special_movement_byte) != 0) {
        return false;
    }
    if (controls.physical_aim_active(guest::read_u8(rdram, player + globals::player_index))) return false;
    if (guest::read_u32(rdram, globals::gameplay_mode_word) != 0 || guest::read_u8(rdram, globals::pause_byte) != 0 ||
        guest::read_u8(rdram, globals::idle_guard_byte) != 0) {
        return false;
    }
    return !cinematic_active(rdram);
}

bool sprint_requested() {
    switch (sprint_mode()) {
    case SprintMode::hold: return sprint_action();
    case SprintMode::toggle: return sprinting::sprint_now.toggled;
    default: return false;
    }
}

void sprint_mode_step(bool held, bool previously_held) {
    using namespace sprinting;
    const auto mode = static_cast<int32_t>(sprint_mode());
    if (mode != sprint_now.previous_mode || mode == 0) {
        sprint_now.toggled = false;
        forget(0, 0);
        sprint_now.previous_mode = mode;
    }
    if (mode == static_cast<int32_t>(SprintMode::toggle) && held && !previously_held) sprint_now.toggled = !sprint_now.toggled;
}

} // namespace dwg::modernization

namespace mod = dwg::modernization;

extern "C" void dwg_begin_sprint_control(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::sprinting;
    namespace guest = dwg::guest;
    namespace globals = mod::globals;
    if (rdram == nullptr || ctx == nullptr) return;
    const auto player = static_cast<uint32_t>(ctx->r16);
    const auto sp = static_cast<uint32_t>(ctx->r29);
    if (!guest::valid(sp, frame_readable) || !guest::valid(player, control_player_readable)) return forget(0, 0);
    const uint32_t object = guest::read_u32(rdram, sp + frame_object);
    if (!guest::valid(object, globals::object_readable) ||
        guest::read_u32(rdram, object + globals::object_controller) != player) {
        return forget(0, 0);
    }
    if (mod::sprint_mode() == mod::SprintMode::off || !mod::sprint_compatible(rdram, player)) return forget(object, player);
    const bool same = sprint_now.object == object && sprint_now.player == player;
    const float current = same ? sprint_now.multiplier : mod::sprint::rest;
    const auto ticks = static_cast<float>(static_cast<int32_t>(guest::read_u32(rdram, sp + frame_ticks)));
    sprint_now.multiplier = mod::advance_sprint_multiplier(current, mod::sprint_requested(), ticks);
    sprint_now.object = object;
    sprint_now.player = player;
}

extern "C" float dwg_sprint_speed_operand(uint8_t* rdram, uint32_t player, float native_operand) {
    const mod::SprintState& s = mod::sprinting::sprint_now;
    if (player == 0 || player != s.player || s.multiplier == mod::sprint::rest || !std::isfinite(native_operand) ||
        !mod::sprint_compatible(rdram, player)) {
        return native_operand;
    }
    return native_operand * s.multiplier;
}

extern "C" void dwg_trace_movement_composition(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::sprinting;
    namespace guest = dwg::guest;
    if (!control_trace_enabled() || rdram == nullptr || ctx == nullptr) return;
    const auto player = static_cast<uint32_t>(ctx->r16);
    const auto object = static_cast<uint32_t>(ctx->r17);
    const auto sp = static_cast<uint32_t>(ctx->r29);
    if (!guest::valid(player, compatible_player_readable) || !guest::valid(object, trace_object_readable) ||
        !guest::valid(sp, trace_frame_readable)) {
        return;
    }
    const float world_x = guest::read_f32(rdram, object + 0x1C);
    const float world_z = guest::read_f32(rdram, object + 0x24);
    std::fprintf(stderr,
                 "DWG_SPRINT_COMPOSE player=%08X object=%08X state=%u compatible=%d requested=%d dt=%.6f scale=%.6f "
                 "local=(%.6f,%.6f) world=(%.6f,%.6f)->(%.6f,%.6f)\n",
                 player, object, static_cast<unsigned>(guest::read_u8(rdram, player + player_state_byte)),
                 mod::sprint_compatible(rdram, player) ? 1 : 0, mod::sprint_requested() ? 1 : 0,
                 static_cast<double>(guest::read_f32(rdram, sp + trace_frame_timestep)),
                 static_cast<double>(sprint_now.multiplier), static_cast<double>(guest::read_f32(rdram, player + 0x04)),
                 static_cast<double>(guest::read_f32(rdram, player + 0x10)), static_cast<double>(world_x),
                 static_cast<double>(world_z), static_cast<double>(world_x), static_cast<double>(world_z));
}
