// The diagnostic hooks of the action handlers: the jump target, the pre-move observation (which also
// ends a travel whose action is over) and the landing hooks with the high-fall injection and the
// landing capture.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/modern_action_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

#include <array>
#include <cstring>

namespace mguest = dwg::guest;

namespace dwg::enhancements::action_diagnostics {


constexpr uint32_t player_fall_reference = 0x57C; // f32
constexpr uint32_t object_y = 0x10;              // f32
constexpr float high_fall_separation = 1000.0f;
constexpr uint32_t player_bytes = player_fall_reference + 4;
constexpr uint32_t object_bytes = 0x6C;

// What phase 1 compares: a line only when one of these changed or on every 60th unchanged call.
// The animation fields of the line have no source here (they print as -1 and 0, see the line), so
// the snapshot holds what the hooks can read.
struct LandingSnapshot {
    uint32_t object = 0, player = 0;
    uint8_t state = 0;
    bool operator==(const LandingSnapshot&) const = default;
};
constexpr uint32_t landing_unchanged_period = 60;

struct LandingDiagnostics {
    LandingSnapshot snapshot;
    uint32_t unchanged_calls = 0;
    bool high_fall_injected = false;
    bool airborne_seen = false;
    bool landing_lockout_seen = false;
    bool landing_capture_requested = false;
};
thread_local std::array<LandingDiagnostics, 2> landing;

uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

uint32_t stack_word(const uint8_t* rdram, const recomp_context* ctx, uint32_t offset) {
    const uint32_t slot = static_cast<uint32_t>(ctx->r29) + offset;
    return mguest::valid(slot, 4, 4) ? mguest::read_u32(rdram, slot) : 0;
}

// The object and player each phase's hook site holds, and in the animation helpers (phases 2 and 3)
// the animation requested (sp + 0x28), the mapped one (the low half of a3, phase 2 only) and the
// transition (the low byte of s0).
struct LandingSite {
    uint32_t object = 0, player = 0;
    uint32_t requested = 0, mapped = 0, transition = 0;
};
LandingSite landing_site(const uint8_t* rdram, const recomp_context* ctx, uint32_t phase) {
    const uint32_t requested = stack_word(rdram, ctx, 0x28);
    const uint32_t transition = static_cast<uint32_t>(ctx->r16) & 0xFFu;
    switch (phase) {
    case 0: return {static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r5)};
    case 1: return {stack_word(rdram, ctx, 0x58), static_cast<uint32_t>(ctx->r16)};
    case 2:
        return {static_cast<uint32_t>(ctx->r8), static_cast<uint32_t>(ctx->r17), requested,
                static_cast<uint32_t>(ctx->r7) & 0xFFFFu, transition};
    case 3: return {stack_word(rdram, ctx, 0x20), static_cast<uint32_t>(ctx->r17), requested, 0, transition};
    default: return {};
    }
}

// Phases 2 and 3 always print, phase 1 on a change or every 60th unchanged call, phase 0 never; the
// snapshot follows every phase. Fields without a source print as -1 (signed) or 0.
void trace_landing(const uint8_t* rdram, uint32_t character, uint32_t phase, const LandingSite& site) {
    LandingDiagnostics& state = landing[character];
    const LandingSnapshot now{site.object, site.player, mguest::read_u8(rdram, site.player + player_state)};
    bool print = phase >= 2;
    if (phase == 1) {
        if (now != state.snapshot) {
            state.unchanged_calls = 0;
            print = true;
        } else if (++state.unchanged_calls == landing_unchanged_period) {
            state.unchanged_calls = 0;
            print = true;
        }
    }
    state.snapshot = now;
    if (!print) return;
    write_diagnostic_line(
        "DWG_LANDING character=%u phase=%u object=%08X player=%08X state=%u substate=%u contact=%d fall_timer=%d "
        "lockout_56b=%u lockout_577=%u requested=%08X mapped=%08X transition=%08X object_anim=%d model=%d "
        "controller=%08X controller_anim=%d previous_anim=%d frame=%08X previous_frame=%08X stream=%08X "
        "position_y=%08X vertical=%08X forward=%08X lateral=%08X\n",
        character, phase, site.object, site.player, now.state, 0u, -1, -1,
        mguest::read_u8(rdram, site.player + player_lockout_56b), mguest::read_u8(rdram, site.player + player_lockout_577),
        site.requested, site.mapped, site.transition, -1, -1, 0u, -1, -1, 0u, 0u, 0u,
        mguest::read_u32(rdram, site.object + object_y), 0u,
        mguest::read_u32(rdram, site.player + player_velocity_forward),
        mguest::read_u32(rdram, site.player + player_velocity_lateral));
}

void inject_high_fall(uint8_t* rdram, uint32_t character, const LandingSite& site) {
    const float fall_reference = mguest::read_f32(rdram, site.object + object_y) + high_fall_separation;
    mguest::write_f32(rdram, site.player + player_fall_reference, fall_reference);
    LandingDiagnostics& state = landing[character];
    if (state.high_fall_injected) return;
    state.high_fall_injected = true;
    write_diagnostic_line("DWG_HIGH_FALL_TEST character=%u object=%08X player=%08X object_y=%.3f fall_reference=%.3f "
                          "separation=1000.000\n",
                          character, site.object, site.player,
                          static_cast<double>(mguest::read_f32(rdram, site.object + object_y)),
                          static_cast<double>(fall_reference));
}

void observe_landing(const uint8_t* rdram, uint32_t character, const LandingSite& site, bool high_fall) {
    LandingDiagnostics& state = landing[character];
    const uint8_t player_state_byte = mguest::read_u8(rdram, site.player + player_state);
    const bool lockout = mguest::read_u8(rdram, site.player + player_lockout_56b) != 0 ||
                         mguest::read_u8(rdram, site.player + player_lockout_577) != 0;
    if (player_state_byte == state_airborne) state.airborne_seen = true;
    if (lockout) state.landing_lockout_seen = true;
    if (!diagnostic_enabled(DiagnosticVariable::landing_capture) || state.landing_capture_requested) return;
    if (!state.airborne_seen || player_state_byte == state_airborne) return;
    if (high_fall && (!state.landing_lockout_seen || lockout)) return;
    state.landing_capture_requested = true;
    request_diagnostic_capture_if_installed();
    write_diagnostic_line("DWG_LANDING_CAPTURE_REQUEST player=%08X\n", site.player);
}

} // namespace dwg::enhancements::action_diagnostics

namespace dwg::enhancements {

void reset_landing_diagnostics() { action_diagnostics::landing = {}; }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;
namespace ad = dwg::enhancements::action_diagnostics;

extern "C" void dwg_trace_modern_action_move(uint8_t* rdram, recomp_context* ctx, uint32_t player) {
    if (rdram == nullptr || ctx == nullptr) return;
    // Not only a trace: an action that is over (or a travel for another player) ends the travel here.
    const enh::ModernActionTravel* travel = enh::modern_action_travel_in_progress(rdram, player);
    if (travel == nullptr || !enh::diagnostic_enabled(enh::DiagnosticVariable::action_trace)) return;
    const uint32_t object = travel->object;
    if (!mguest::valid(object, 2, 4)) return;
    const enh::ModernPlayerScope& scope = enh::modern_player_scopes[mguest::read_u8(rdram, player)];
    const float timestep = scope.player == player ? scope.recorded_timestep : 0.0f;
    enh::write_diagnostic_line(
        "DWG_ACTION_MOVE player=%08X object=%08X state=%u movement_heading=%d actor_heading=%d forward=%08X "
        "lateral=%08X timestep=%08X move_x=%08X move_y=%08X move_z=%08X\n",
        player, object, mguest::read_u8(rdram, player + enh::player_state), travel->movement_heading,
        mguest::read_s16(rdram, object + enh::object_facing),
        mguest::read_u32(rdram, player + enh::player_velocity_forward),
        mguest::read_u32(rdram, player + enh::player_velocity_lateral), ad::bits(timestep),
        static_cast<uint32_t>(ctx->r5), static_cast<uint32_t>(ctx->r6), static_cast<uint32_t>(ctx->r7));
}

extern "C" void dwg_trace_modern_action_target(uint8_t* rdram, recomp_context* ctx, uint32_t player, uint32_t target,
                                               uint32_t timestep) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::action_trace) || rdram == nullptr || ctx == nullptr) return;
    // The same condition as the pre-move line, but this hook never ends a travel.
    const enh::ModernActionTravel* travel = enh::observed_modern_action_travel(rdram, player);
    if (travel == nullptr || !mguest::valid(travel->object, 2, 4)) return;
    // current and blend: the handler's own values (what it approaches the target from, and how fast)
    // are not known here, so both print as 0 rather than a guess.
    enh::write_diagnostic_line(
        "DWG_ACTION_TARGET player=%08X object=%08X state=%u movement_heading=%d actor_heading=%d target=%08X "
        "current=%08X blend=%08X lateral=%08X timestep=%08X\n",
        player, travel->object, mguest::read_u8(rdram, player + enh::player_state), travel->movement_heading,
        mguest::read_s16(rdram, travel->object + enh::object_facing), target, 0u, 0u,
        mguest::read_u32(rdram, player + enh::player_velocity_lateral), timestep);
}

extern "C" void dwg_trace_character_landing(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t phase) {
    const bool high_fall = enh::diagnostic_enabled(enh::DiagnosticVariable::high_fall_test);
    const bool lines = enh::diagnostic_enabled(enh::DiagnosticVariable::landing_trace) ||
                       enh::diagnostic_enabled(enh::DiagnosticVariable::landing_capture);
    if (!high_fall && !lines) return;
    if (rdram == nullptr || ctx == nullptr || character > 1 || phase > 3) return;
    const ad::LandingSite site = ad::landing_site(rdram, ctx, phase);
    if (!mguest::valid(site.object, ad::object_bytes, 4) || !mguest::valid(site.player, ad::player_bytes, 4)) return;
    if (phase == 0 && high_fall && mguest::read_u8(rdram, site.player + enh::player_state) == enh::state_airborne) {
        ad::inject_high_fall(rdram, character, site);
    }
    if (lines) ad::trace_landing(rdram, character, phase, site);
    ad::observe_landing(rdram, character, site, high_fall);
}
