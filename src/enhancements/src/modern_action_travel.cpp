// The modern action travel: the hooks that capture an action's travel when it starts and hand it
// to the game's own composition, projection and flight steering while it lasts.

#include "enhancements/modern_action_hooks.hpp"

#include <atomic>
#include <cmath>
#include <cstring>

#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart: the enhancement sources are compiled in unity batches.
namespace action_travel {

namespace guest = dwg::guest;

// The hooks read the player record up to its state byte (+ 0x568).
constexpr uint32_t player_bytes_to_state = player_state + 1;

std::atomic<ActionTravelTrace> trace{nullptr};

gpr sign_extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

int16_t low_half(gpr value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool in_action(uint8_t state) { return state >= 1 && state <= state_airborne; }

uint8_t state_of(const uint8_t* rdram, uint32_t player) { return guest::read_u8(rdram, player + player_state); }
float forward_of(const uint8_t* rdram, uint32_t player) {
    return guest::read_f32(rdram, player + player_velocity_forward);
}
float lateral_of(const uint8_t* rdram, uint32_t player) {
    return guest::read_f32(rdram, player + player_velocity_lateral);
}

// The actor's facing for the diagnostics; 0 for an object outside guest memory.
int16_t facing_of(const uint8_t* rdram, uint32_t object) {
    return guest::valid(object, object_facing + 2) ? guest::read_s16(rdram, object + object_facing) : int16_t{0};
}

// The values of one diagnostic point, gathered only while a trace is installed.
template <typename Fill>
void report(ActionTravelPoint point, const Fill& fill) {
    if (const ActionTravelTrace installed = trace.load()) {
        ActionTravelValues values;
        fill(values);
        installed(point, values);
    }
}

// The controller of a usable player whose action travel the handlers may use; -1 otherwise.
int travel_controller(const uint8_t* rdram, uint32_t player) {
    if (!guest::valid(player, player_bytes_to_state)) return -1;
    const uint8_t controller = guest::read_u8(rdram, player);
    return controller < modern_controller_count ? controller : -1;
}

// The travel when the scheme is on, it is valid for the player and the state is 1..3.
ModernActionTravel* usable_travel(const uint8_t* rdram, uint32_t player, int controller) {
    ModernActionTravel& travel = modern_action_travel[static_cast<size_t>(controller)];
    if (!modern_controls_enabled() || !travel.valid || travel.player != player || !in_action(state_of(rdram, player))) {
        return nullptr;
    }
    return &travel;
}

// The velocity of a jump in progress becomes pure forward travel along the travel's heading (or the
// entry heading when no travel of this action exists yet). Nothing when the travel was adopted in an
// earlier frame or the velocity is not finite.
void adopt_airborne_travel(uint8_t* rdram, const ModernPlayerScope& scope, size_t c, uint32_t player, uint32_t object,
                           int16_t outer_heading) {
    ModernActionTravel& travel = modern_action_travel[c];
    const ModernActionTravel before = travel;
    const float forward = forward_of(rdram, player);
    const float lateral = lateral_of(rdram, player);
    int16_t base = scope.entry_heading;
    if (travel.valid && travel.player == player && travel.object == object) {
        if (scope.entry_state == state_airborne) return;
        base = modern_action_composition_heading(rdram, player, travel.movement_heading, scope.entry_state);
    }
    const float speed = std::hypot(forward, lateral);
    if (!std::isfinite(speed)) return;
    if (speed > 0) {
        const double turn = std::round(std::atan2(-static_cast<double>(lateral), -static_cast<double>(forward)) *
                                       angle_units_per_radian);
        base = static_cast<int16_t>(static_cast<uint16_t>(base + static_cast<int32_t>(turn)));
        guest::write_f32(rdram, player + player_velocity_forward, -speed);
        guest::write_f32(rdram, player + player_velocity_lateral, 0.0f);
    } else if (scope.movement_directions != 0) {
        base = outer_heading;
    }
    travel = {player, object, base, scope.entry_facing, scope.entry_heading, true};
    report(ActionTravelPoint::airborne_adopt, [&](ActionTravelValues& v) {
        v.controller = static_cast<uint32_t>(c);
        v.player = player;
        v.object = object;
        v.state = state_airborne;
        v.before = before;
        v.after = travel;
        v.forward = forward_of(rdram, player);
        v.lateral = lateral_of(rdram, player);
        v.from = scope.entry_state;
        v.local_forward = forward;
        v.local_lateral = lateral;
        v.canonical = speed > 0 ? -speed : forward;
    });
}

// The scope of a player in powered flight this frame: the scheme on, a routed transaction, the
// airborne state and the flight steering byte set.
ModernPlayerScope* flight_scope(uint8_t* rdram, uint32_t player) {
    if (!modern_controls_enabled()) return nullptr;
    ModernPlayerScope* scope = active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->snapshot_valid || state_of(rdram, player) != state_airborne ||
        guest::read_u8(rdram, player + player_flight_steering) == 0) {
        return nullptr;
    }
    return scope;
}

void report_basis(ActionTravelPoint point, const uint8_t* rdram, int controller, uint32_t player,
                  const ModernActionTravel& travel, int16_t composed, int16_t native_projection) {
    report(point, [&](ActionTravelValues& v) {
        v.controller = static_cast<uint32_t>(controller);
        v.player = player;
        v.object = travel.object;
        v.state = state_of(rdram, player);
        v.before = v.after = travel;
        v.forward = forward_of(rdram, player);
        v.lateral = lateral_of(rdram, player);
        v.composition_heading = composed;
        v.actor_heading = facing_of(rdram, travel.object);
        v.native_projection = native_projection;
        v.travel_projection = static_cast<int16_t>(static_cast<uint16_t>(-composed));
    });
}

} // namespace action_travel

ModernActionTravel* modern_action_travel_in_progress(uint8_t* rdram, uint32_t player) {
    if (rdram == nullptr) return nullptr;
    const int c = action_travel::travel_controller(rdram, player);
    if (c < 0) return nullptr;
    ModernActionTravel* travel = action_travel::usable_travel(rdram, player, c);
    if (travel == nullptr) modern_action_travel[static_cast<size_t>(c)] = {};
    return travel;
}

const ModernActionTravel* observed_modern_action_travel(const uint8_t* rdram, uint32_t player) {
    if (rdram == nullptr) return nullptr;
    const int c = action_travel::travel_controller(rdram, player);
    return c < 0 ? nullptr : action_travel::usable_travel(rdram, player, c);
}

void set_action_travel_trace(ActionTravelTrace installed) { action_travel::trace.store(installed); }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_restore_modern_action_momentum(uint8_t* rdram, uint32_t player) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || !guest::valid(player, at::player_bytes_to_state)) return;
    enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->momentum_recorded) return;
    scope->momentum_recorded = false;
    const uint8_t controller = guest::read_u8(rdram, player);
    const uint8_t state = at::state_of(rdram, player);
    const enh::ModernActionTravel before = enh::modern_action_travel[controller];
    const auto fill = [&](enh::ActionTravelValues& v) {
        v.controller = controller;
        v.player = player;
        v.object = scope->object;
        v.state = state;
        v.before = before;
        v.after = enh::modern_action_travel[controller];
        v.forward = at::forward_of(rdram, player);
        v.lateral = at::lateral_of(rdram, player);
        v.before_forward = scope->forward_before;
        v.before_lateral = scope->lateral_before;
        v.timestep = scope->recorded_timestep;
        v.buttons = scope->recorded_movement;
        v.heading = scope->recorded_heading;
    };
    if (!at::in_action(state)) {
        // The edge led nowhere the travel applies: the walk goes on as it was.
        guest::write_f32(rdram, player + enh::player_velocity_forward, scope->forward_before);
        guest::write_f32(rdram, player + enh::player_velocity_lateral, scope->lateral_before);
        at::report(enh::ActionTravelPoint::reject, fill);
        return;
    }
    guest::write_f32(rdram, player + enh::player_velocity_forward, scope->forward_after);
    guest::write_f32(rdram, player + enh::player_velocity_lateral, 0.0f);
    enh::modern_action_travel[controller] = {player,         scope->object, scope->recorded_heading, scope->entry_facing,
                                             scope->entry_heading, true};
    at::report(enh::ActionTravelPoint::restore, fill);
    enh::preserve_modern_action_facing(rdram, *scope, state);
}

extern "C" void dwg_prepare_modern_grounded_action_travel(uint8_t* rdram, recomp_context* ctx, uint32_t player,
                                                          uint32_t timestep_bits) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || !enh::modern_controls_enabled() ||
        !guest::valid(player, at::player_bytes_to_state)) {
        return;
    }
    enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    const uint8_t state = at::state_of(rdram, player);
    if (scope == nullptr || (state != 1 && state != 2)) return;
    const uint8_t controller = guest::read_u8(rdram, player);

    float timestep = at::float_of(timestep_bits);
    if (!std::isfinite(timestep) || timestep <= 0) timestep = 1.0f;
    enh::stage_modern_direct_look(rdram, *scope, controller, timestep);

    enh::ModernActionTravel& travel = enh::modern_action_travel[controller];
    const enh::ModernActionTravel before = travel;
    const int16_t outer_heading = at::low_half(ctx->r7);
    if (scope->movement_directions != 0) {
        travel = {player,
                  scope->object,
                  outer_heading,
                  scope->entry_facing,
                  scope->heading_staged ? scope->staged_heading : scope->entry_heading,
                  true};
    }
    at::report(enh::ActionTravelPoint::grounded_heading, [&](enh::ActionTravelValues& v) {
        v.controller = controller;
        v.player = player;
        v.object = scope->object;
        v.state = state;
        v.before = before;
        v.after = travel;
        v.forward = at::forward_of(rdram, player);
        v.lateral = at::lateral_of(rdram, player);
        v.movement_delta = static_cast<int32_t>(ctx->r6);
        v.outer_heading = outer_heading;
        v.isolated_move = scope->movement_directions;
        v.actor_heading = at::facing_of(rdram, scope->object);
    });
}

extern "C" void dwg_prepare_modern_airborne_travel(uint8_t* rdram, recomp_context* ctx) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || !enh::modern_controls_enabled()) return;
    const uint32_t object = static_cast<uint32_t>(ctx->r4);
    const uint32_t player = static_cast<uint32_t>(ctx->r5);
    enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->snapshot_valid || scope->object != object ||
        at::state_of(rdram, player) != enh::state_airborne ||
        (!scope->direct_look && guest::read_u8(rdram, player + enh::player_flight_steering) == 0)) {
        return;
    }
    at::adopt_airborne_travel(rdram, *scope, guest::read_u8(rdram, player), player, object, at::low_half(ctx->r7));
}

extern "C" void dwg_begin_modern_flight_steering(uint8_t* rdram, recomp_context* ctx, uint32_t player,
                                                 uint32_t timestep_bits) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    enh::ModernPlayerScope* scope = at::flight_scope(rdram, player);
    if (scope == nullptr) return;
    const uint8_t controller = guest::read_u8(rdram, player);
    at::adopt_airborne_travel(rdram, *scope, controller, player, scope->object, at::low_half(ctx->r7));
    const enh::ModernActionTravel& travel = enh::modern_action_travel[controller];
    if (!travel.valid || travel.player != player || travel.object != scope->object) return;
    const float timestep = at::float_of(timestep_bits);
    if (std::isfinite(timestep) && timestep >= 0) enh::stage_modern_direct_look(rdram, *scope, controller, timestep);
    ctx->r4 = at::sign_extended(travel.movement_heading);
    // No stick input: the steering keeps its course.
    if (scope->routed_stick_words[0] == 0 && scope->routed_stick_words[2] == 0) {
        ctx->r5 = at::sign_extended(travel.movement_heading);
    }
}

extern "C" void dwg_end_modern_flight_steering(uint8_t* rdram, recomp_context* ctx, uint32_t player) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const enh::ModernPlayerScope* scope = at::flight_scope(rdram, player);
    if (scope == nullptr) return;
    enh::ModernActionTravel& travel = enh::modern_action_travel[guest::read_u8(rdram, player)];
    // Only a travel the begin adopted evolves: without one the steering's own result stands.
    if (!travel.valid || travel.player != player || travel.object != scope->object) return;
    travel.movement_heading = at::low_half(ctx->r2);
    travel.facing = scope->heading_staged ? scope->staged_heading : scope->entry_facing;
    travel.heading = scope->heading_staged ? scope->staged_heading : scope->entry_heading;
    ctx->r2 = at::sign_extended(travel.heading);
}

extern "C" void dwg_select_modern_action_travel_heading(uint8_t* rdram, recomp_context* ctx, uint32_t player) {
    namespace at = enh::action_travel;
    if (rdram == nullptr || ctx == nullptr) return;
    const enh::ModernActionTravel* travel = enh::modern_action_travel_in_progress(rdram, player);
    if (travel == nullptr) return;
    const int16_t composed =
        enh::modern_action_composition_heading(rdram, player, travel->movement_heading, at::state_of(rdram, player));
    ctx->r4 = ctx->r6 = at::sign_extended(composed);
    at::report_basis(enh::ActionTravelPoint::basis, rdram, at::travel_controller(rdram, player), player, *travel,
                     composed, 0);
}

extern "C" void dwg_select_modern_action_projection_basis(uint8_t* rdram, recomp_context* ctx, uint32_t player) {
    namespace at = enh::action_travel;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const int c = at::travel_controller(rdram, player);
    if (c < 0) return;
    const enh::ModernActionTravel* travel = at::usable_travel(rdram, player, c);
    const uint32_t slot = static_cast<uint32_t>(ctx->r29) + enh::action_projection_slot;
    if (travel == nullptr || !guest::valid(slot, 2)) return;
    const int16_t composed =
        enh::modern_action_composition_heading(rdram, player, travel->movement_heading, at::state_of(rdram, player));
    const int16_t native = guest::read_s16(rdram, slot);
    guest::write_u16(rdram, slot, static_cast<uint16_t>(-composed));
    at::report_basis(enh::ActionTravelPoint::projection_basis, rdram, c, player, *travel, composed, native);
}
