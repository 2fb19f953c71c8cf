// The borrowed fine-aim pass at the state-zero dispatch and the commit at the end of the dispatch.

#include "enhancements/modern_player_hooks.hpp"

#include <cmath>
#include <cstring>

#include "enhancements/modern_input_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart: the enhancement sources are compiled in unity batches.
namespace fine_aim_pass {

namespace guest = dwg::guest;

constexpr uint32_t c_buttons = button_c_up | button_c_down | button_c_left | button_c_right;
constexpr uint32_t virtual_actions = virtual_jump | virtual_crouch;
// Edges above these bits are ordinary actions that state zero must see itself.
constexpr uint32_t movement_bits = 0x001F;
// The pass reads the player up to its look rates and the fine-aim handler's timestep slot.
constexpr uint32_t pass_player_bytes = 0x1EC;
constexpr uint32_t handler_timestep_slot = 0x10;

gpr sign_extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

// The local velocity projected onto the unit vector of the stick directions (C-Up and C-Down on the
// forward axis, C-Left and C-Right on the lateral one); 0 for opposite directions that cancel.
float projected_velocity(float forward, float lateral, uint16_t directions) {
    const float along = ((directions & button_c_down) ? 1.0f : 0.0f) - ((directions & button_c_up) ? 1.0f : 0.0f);
    const float across =
        ((directions & button_c_right) ? 1.0f : 0.0f) - ((directions & button_c_left) ? 1.0f : 0.0f);
    const float length = std::hypot(along, across);
    if (length == 0.0f) return 0.0f;
    return (forward * along + lateral * across) / length;
}

void write_sticks(uint8_t* rdram, int32_t x, int32_t second_x, int32_t y, int32_t second_y) {
    guest::write_u32(rdram, joypad_stick_x_word, static_cast<uint32_t>(x));
    guest::write_u32(rdram, joypad_second_stick_x_word, static_cast<uint32_t>(second_x));
    guest::write_u32(rdram, joypad_stick_y_word, static_cast<uint32_t>(y));
    guest::write_u32(rdram, joypad_second_stick_y_word, static_cast<uint32_t>(second_y));
}

void write_facing(uint8_t* rdram, uint32_t object, int16_t facing) {
    guest::write_u16(rdram, object + object_facing, static_cast<uint16_t>(facing));
}

void write_heading(uint8_t* rdram, uint32_t player, int16_t heading) {
    guest::write_u16(rdram, player + player_heading, static_cast<uint16_t>(heading));
}

// The velocity turned by a 16-bit angle, with the quarter and half turns exact.
void rotate_velocity(uint8_t* rdram, uint32_t player, int16_t angle) {
    const float forward = guest::read_f32(rdram, player + player_velocity_forward);
    const float lateral = guest::read_f32(rdram, player + player_velocity_lateral);
    const double radians = angle * M_PI / 32768.0;
    double sine = std::sin(radians), cosine = std::cos(radians);
    if (angle == -0x8000) {
        sine = 0.0;
        cosine = -1.0;
    } else if (angle == 0x4000 || angle == -0x4000) {
        cosine = 0.0;
        sine = angle > 0 ? 1.0 : -1.0;
    }
    guest::write_f32(rdram, player + player_velocity_forward, static_cast<float>(forward * cosine - lateral * sine));
    guest::write_f32(rdram, player + player_velocity_lateral, static_cast<float>(forward * sine + lateral * cosine));
}

// The travel of an action that ended (state 0, 5 or 11) goes back into the look's basis, and one
// still in progress keeps the actor facing where it should.
void release_or_keep_travel(uint8_t* rdram, uint32_t player, const ModernPlayerScope* scope, uint8_t state) {
    const uint8_t controller = guest::read_u8(rdram, player);
    if (controller >= modern_controller_count) return;
    ModernActionTravel& travel = modern_action_travel[controller];
    if (!modern_controls_enabled()) {
        if (travel.player == player) travel = {};
        return;
    }
    const bool ended = state == state_ordinary || state == state_crouched_fire || state == state_fine_aim;
    if (scope != nullptr && travel.valid && travel.player == player && travel.object == scope->object && ended) {
        const int16_t look = scope->heading_staged ? scope->staged_heading : travel.heading;
        const uint8_t basis = scope->entry_state >= 1 && scope->entry_state <= state_airborne ? scope->entry_state
                                                                                                : state_airborne;
        const int16_t composed = modern_action_composition_heading(rdram, player, travel.movement_heading, basis);
        const bool finite = std::isfinite(guest::read_f32(rdram, player + player_velocity_forward)) &&
                            std::isfinite(guest::read_f32(rdram, player + player_velocity_lateral));
        if (composed != look && finite) {
            const float forward = guest::read_f32(rdram, player + player_velocity_forward);
            const float lateral = guest::read_f32(rdram, player + player_velocity_lateral);
            rotate_velocity(rdram, player, static_cast<int16_t>(static_cast<uint16_t>(composed - look)));
            write_facing(rdram, scope->object, look);
            write_heading(rdram, player, look);
            report_player_control(PlayerControlPoint::travel_release, rdram, controller,
                                  {.player = player,
                                   .from = composed,
                                   .to = look,
                                   .forward_before = forward,
                                   .lateral_before = lateral});
        }
    }
    if (!travel.valid || travel.player != player) return;
    if (state < 1 || state > state_airborne) {
        travel = {};
        return;
    }
    const bool steering = state != state_airborne || guest::read_u8(rdram, player + player_flight_steering) != 0;
    if (scope != nullptr && scope->heading_staged) {
        write_facing(rdram, travel.object, steering ? scope->staged_heading : travel.facing);
    } else {
        write_facing(rdram, travel.object, travel.facing);
        write_heading(rdram, player, travel.heading);
    }
}

} // namespace fine_aim_pass

int16_t modern_action_composition_heading(const uint8_t* rdram, uint32_t player, int16_t movement_heading,
                                          uint8_t state) {
    namespace guest = fine_aim_pass::guest;
    if ((state == 1 || state == 2) && guest::valid(player, player_velocity_forward + 4)) {
        const float forward = guest::read_f32(rdram, player + player_velocity_forward);
        if (std::isfinite(forward) && forward > 0) {
            return static_cast<int16_t>(static_cast<uint16_t>(movement_heading - 0x8000));
        }
    }
    return movement_heading;
}

void preserve_modern_action_facing(uint8_t* rdram, const ModernPlayerScope& scope, uint8_t state) {
    namespace guest = fine_aim_pass::guest;
    if (state < 1 || state > state_airborne || !guest::valid(scope.object, object_facing + 2) ||
        !guest::valid(scope.player, player_flight_steering + 1)) {
        return;
    }
    const bool steering = state != state_airborne || guest::read_u8(rdram, scope.player + player_flight_steering) != 0;
    if (scope.heading_staged && steering) {
        fine_aim_pass::write_facing(rdram, scope.object, scope.staged_heading);
        fine_aim_pass::write_heading(rdram, scope.player, scope.staged_heading);
    } else if (scope.movement_directions != 0 || scope.aiming_movement != 0) {
        fine_aim_pass::write_facing(rdram, scope.object, scope.entry_facing);
        fine_aim_pass::write_heading(rdram, scope.player, scope.entry_heading);
    }
}

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_apply_modern_l2_movement_and_vertical_look(uint8_t* rdram, recomp_context* ctx,
                                                               recomp_func_t* fine_aim_handler, uint32_t object,
                                                               uint32_t player, int32_t movement_delta,
                                                               int32_t heading, uint32_t timestep) {
    namespace pass = enh::fine_aim_pass;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || fine_aim_handler == nullptr) return;
    enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->snapshot_valid || !scope->direct_look ||
        scope->entry_state != enh::state_ordinary || scope->object != object ||
        !guest::valid(player, pass::pass_player_bytes) ||
        guest::read_u8(rdram, player + enh::player_state) != enh::state_ordinary) {
        return;
    }
    const uint32_t slot = static_cast<uint32_t>(ctx->r29) + pass::handler_timestep_slot;
    if (!guest::valid(slot, 4, 4)) return;

    const uint32_t held = guest::read_u32(rdram, enh::joypad_held_word);
    const uint32_t pressed = guest::read_u32(rdram, enh::joypad_pressed_word);
    const uint32_t released = guest::read_u32(rdram, enh::joypad_released_word);
    const uint32_t slot_word = guest::read_u32(rdram, slot);
    const uint8_t byte_13e = guest::read_u8(rdram, player + enh::player_fine_aim_byte_13e);
    const uint8_t byte_576 = guest::read_u8(rdram, player + enh::player_fine_aim_byte_576);
    const float forward = guest::read_f32(rdram, player + enh::player_velocity_forward);
    const float lateral = guest::read_f32(rdram, player + enh::player_velocity_lateral);
    const bool edge = (pressed & pass::virtual_actions) != 0 && scope->movement_directions != 0;

    // An action edge with movement: the velocity along the stick becomes pure forward travel, so
    // the action that follows starts with the momentum of the walk.
    uint32_t movement = scope->movement_directions;
    if (edge) {
        const float along = pass::projected_velocity(forward, lateral, scope->movement_directions);
        guest::write_f32(rdram, player + enh::player_velocity_forward, -along);
        guest::write_f32(rdram, player + enh::player_velocity_lateral, 0.0f);
        movement = enh::button_c_up;
    }

    guest::write_u32(rdram, enh::joypad_pressed_word, 0);
    guest::write_u32(rdram, enh::joypad_released_word, 0);
    const uint32_t lent = (held & ~(pass::c_buttons | enh::button_r | pass::virtual_actions)) | movement | enh::button_r;
    guest::write_u32(rdram, enh::joypad_held_word, lent);
    pass::write_sticks(rdram, scope->look_x, scope->look_x, scope->look_y, scope->look_y);
    guest::write_u8(rdram, player + enh::player_state, enh::state_fine_aim);
    guest::write_u32(rdram, slot, timestep);

    recomp_context call = *ctx;
    call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
    call.r4 = pass::sign_extended(static_cast<int32_t>(object));
    call.r5 = pass::sign_extended(static_cast<int32_t>(player));
    call.r6 = pass::sign_extended(movement_delta);
    call.r7 = pass::sign_extended(static_cast<int16_t>(heading));
    fine_aim_handler(rdram, &call);

    // The handler may have run other hooks; the scope is this controller's for the whole frame.
    scope->fine_aim_ran = true;
    scope->saved_byte_13e = byte_13e;
    scope->saved_byte_576 = byte_576;
    if (edge) {
        float step;
        std::memcpy(&step, &timestep, sizeof step);
        scope->forward_before = forward;
        scope->lateral_before = lateral;
        scope->forward_after = guest::read_f32(rdram, player + enh::player_velocity_forward);
        scope->lateral_after = guest::read_f32(rdram, player + enh::player_velocity_lateral);
        scope->recorded_timestep = step;
        scope->recorded_movement = scope->movement_directions;
        scope->recorded_heading = static_cast<int16_t>(heading);
        scope->momentum_recorded = true;
    }
    if (enh::player_control_traced()) {
        float step;
        std::memcpy(&step, &timestep, sizeof step);
        enh::report_player_control(enh::PlayerControlPoint::motion_producer, rdram, guest::read_u8(rdram, player),
                                   {.player = player, .timestep = step});
    }

    guest::write_u32(rdram, slot, slot_word);
    if (((pressed | released) & ~pass::movement_bits) != 0) {
        // An ordinary action edge: state zero runs on the native buttons, without a second pass
        // over the movement.
        guest::write_u8(rdram, player + enh::player_state, enh::state_ordinary);
        guest::write_u8(rdram, player + enh::player_fine_aim_byte_13e, byte_13e);
        guest::write_u8(rdram, player + enh::player_fine_aim_byte_576, byte_576);
        guest::write_u32(rdram, enh::joypad_held_word, held);
        guest::write_u32(rdram, enh::joypad_pressed_word, pressed);
        guest::write_u32(rdram, enh::joypad_released_word, released);
        pass::write_sticks(rdram, 0, 0, 0, 0);
        scope->state_zero_borrowed = false;
    } else {
        scope->state_zero_borrowed = true;
        enh::skip_borrowed_state_zero = true;
    }
}

extern "C" void dwg_finalize_modern_character_dispatch(uint8_t* rdram, uint32_t player) {
    namespace pass = enh::fine_aim_pass;
    namespace guest = dwg::guest;
    if (rdram == nullptr || !guest::valid(player, 0x5C4)) return;
    enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    const uint8_t state = guest::read_u8(rdram, player + enh::player_state);
    if (scope != nullptr) {
        const bool facing_follows = state <= 2 || state == enh::state_crouched_fire ||
                                    (state == enh::state_airborne &&
                                     guest::read_u8(rdram, player + enh::player_flight_steering) != 0);
        if (scope->heading_staged) {
            if (facing_follows) pass::write_facing(rdram, scope->object, scope->staged_heading);
            pass::write_heading(rdram, player, scope->staged_heading);
        }
        // After state 11's own pitch clamp.
        if (scope->pitch_staged) {
            guest::write_u16(rdram, player + enh::player_pitch, static_cast<uint16_t>(scope->staged_pitch));
        }
        if (scope->look_staged) {
            guest::write_u16(rdram, player + enh::player_look_offset_1ce, 0);
            guest::write_u16(rdram, player + enh::player_look_filter_1dc, 0);
            guest::write_u16(rdram, player + enh::player_look_offset_1e0, 0);
            guest::write_u16(rdram, player + enh::player_target_pitch, guest::read_u16(rdram, player + enh::player_pitch));
            guest::write_f32(rdram, player + enh::player_look_rate_1e4, 0.0f);
            guest::write_f32(rdram, player + enh::player_look_rate_1e8, 0.0f);
            scope->look_staged = false;
        }
    }
    pass::release_or_keep_travel(rdram, player, scope, state);
}
