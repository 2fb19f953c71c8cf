// The modern player-control transaction: its begin and end in controlPlayer and the small hooks
// inside the character controllers (the state-zero skip, the fine aim while aiming, the aim-entry
// pitch and the pose heading).

#include "enhancements/modern_player_hooks.hpp"

#include <atomic>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart: the enhancement sources are compiled in unity batches.
namespace player_control {

namespace guest = dwg::guest;

constexpr auto relaxed = std::memory_order_relaxed;
// How far the hooks read into the player record (its last field, a word at + 0x5C0) and the
// object (its back-pointer at + 0x68).
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t object_record_bytes = 0x6C;

void write_native_entries(uint8_t* rdram) {
    guest::write_u32(rdram, control_jump_entry_word, native_jump_entry);
    guest::write_u32(rdram, control_crouch_entry_word, native_crouch_entry);
}

// The joypad record as the game read it goes back once the transaction no longer routes it.
void give_back_joypad(uint8_t* rdram) {
    const int c = active_modern_input_controller;
    if (c >= 0 && c < modern_controller_count) {
        ModernPlayerScope& scope = modern_player_scopes[static_cast<size_t>(c)];
        if (scope.snapshot_valid) {
            guest::write_u32(rdram, joypad_held_word, scope.held);
            guest::write_u32(rdram, joypad_pressed_word, scope.pressed);
            guest::write_u32(rdram, joypad_released_word, scope.released);
            guest::write_u32(rdram, joypad_stick_x_word, static_cast<uint32_t>(scope.native_stick_words[0]));
            guest::write_u32(rdram, joypad_second_stick_x_word, static_cast<uint32_t>(scope.native_stick_words[1]));
            guest::write_u32(rdram, joypad_stick_y_word, static_cast<uint32_t>(scope.native_stick_words[2]));
            guest::write_u32(rdram, joypad_second_stick_y_word, static_cast<uint32_t>(scope.native_stick_words[3]));
            scope.snapshot_valid = false;
        }
    }
    active_modern_input_controller = -1;
}

// The scope of a player that routed its joypad record in this transaction.
ModernPlayerScope* routed_scope(uint8_t* rdram, uint32_t player) {
    ModernPlayerScope* scope = active_scope_for_player(rdram, player);
    return scope != nullptr && scope->snapshot_valid ? scope : nullptr;
}

uint8_t state_of(const uint8_t* rdram, uint32_t player) { return guest::read_u8(rdram, player + player_state); }

} // namespace player_control

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_begin_modern_player_control(uint8_t* rdram, recomp_context* ctx) {
    namespace pc = enh::player_control;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    pc::give_back_joypad(rdram);
    enh::skip_borrowed_state_zero = false;

    const uint64_t revision = enh::modern_controls_revision.load();
    if (revision != enh::observed_modern_controls_revision) {
        enh::modern_player_scopes = {};
        enh::modern_action_travel = {};
        enh::observed_modern_controls_revision = revision;
    }

    const uint32_t player = static_cast<uint32_t>(ctx->r16);
    if (!guest::valid(player, pc::player_record_bytes)) return;
    const uint8_t controller = guest::read_u8(rdram, player);
    if (controller >= enh::modern_controller_count) return;
    const size_t c = controller;
    const uint8_t state = pc::state_of(rdram, player);

    enh::ModernActionTravel& travel = enh::modern_action_travel[c];
    if (travel.valid && travel.player == player && state >= 1 && state <= enh::state_airborne) {
        enh::report_player_control(enh::PlayerControlPoint::frame_entry, rdram, c, {.player = player});
    } else {
        travel = {};
    }
    enh::ModernPlayerScope& scope = enh::modern_player_scopes[c];
    scope = {};

    const auto native_controls = [&] {
        enh::discard_mouse_counts(controller);
        enh::routed_movement_buttons[c].store(0, pc::relaxed);
        enh::routed_direct_action_buttons[c].store(0, pc::relaxed);
        pc::write_native_entries(rdram);
    };
    if (!enh::modern_controls_enabled() || guest::read_u32(rdram, enh::gameplay_mode_word) != 0) {
        native_controls();
        return;
    }
    // The object: controlPlayer's frame slot, a record in guest memory whose back-pointer is the
    // player. The camera question is asked about that object, so it is found first.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    if (!guest::valid(sp + enh::control_player_object_slot, 8, 4)) return;
    const uint32_t object = guest::read_u32(rdram, sp + enh::control_player_object_slot);
    if (!guest::valid(object, pc::object_record_bytes)) return;
    if (!dwg::camera::attached_eligible(rdram, object)) {
        native_controls();
        return;
    }
    if (guest::read_u32(rdram, object + enh::object_player) != player) return;

    scope.player = player;
    scope.object = object;
    scope.active = true;
    scope.native_lockout = guest::read_u8(rdram, player + enh::player_lockout_56b) != 0 ||
                           guest::read_u8(rdram, player + enh::player_lockout_577) != 0;
    scope.entry_state = state;
    scope.entry_facing = guest::read_s16(rdram, object + enh::object_facing);
    scope.entry_heading = guest::read_s16(rdram, player + enh::player_heading);
    scope.entry_pitch = guest::read_s16(rdram, player + enh::player_pitch);
    for (uint32_t i = 0; i < 3; ++i) {
        scope.entry_position[i] = guest::read_f32(rdram, object + enh::object_position + 4 * i);
    }
    scope.armed = true;
}

extern "C" void dwg_end_modern_player_control(uint8_t* rdram, recomp_context* ctx) {
    namespace pc = enh::player_control;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t player = static_cast<uint32_t>(ctx->r16);
    if (guest::valid(player, pc::player_record_bytes)) {
        const uint8_t controller = guest::read_u8(rdram, player);
        if (controller < enh::modern_controller_count) {
            enh::ModernPlayerScope& scope = enh::modern_player_scopes[controller];
            if (scope.active && scope.player == player) {
                if (scope.state_zero_borrowed) {
                    if (pc::state_of(rdram, player) == enh::state_fine_aim) {
                        guest::write_u8(rdram, player + enh::player_state, scope.entry_state);
                    }
                    guest::write_u8(rdram, player + enh::player_fine_aim_byte_13e, scope.saved_byte_13e);
                    guest::write_u8(rdram, player + enh::player_fine_aim_byte_576, scope.saved_byte_576);
                    scope.state_zero_borrowed = false;
                }
                enh::preserve_modern_action_facing(rdram, scope, scope.entry_state);
                enh::report_player_control(enh::PlayerControlPoint::control_end, rdram, controller);
                scope.armed = false;
            }
        }
    }
    pc::give_back_joypad(rdram);
    enh::skip_borrowed_state_zero = false;
    pc::write_native_entries(rdram);
}

extern "C" uint32_t dwg_should_skip_borrowed_state_zero(uint8_t* rdram, uint32_t player) {
    namespace guest = dwg::guest;
    const bool pending = enh::skip_borrowed_state_zero;
    enh::skip_borrowed_state_zero = false;
    if (!pending || rdram == nullptr) return 0;
    const enh::ModernPlayerScope* scope = enh::player_control::routed_scope(rdram, player);
    return scope != nullptr && scope->fine_aim_ran && scope->entry_state == enh::state_ordinary &&
                   guest::read_u8(rdram, player) == enh::active_modern_input_controller
               ? 1u
               : 0u;
}

extern "C" void dwg_prepare_modern_native_fine_aim(uint8_t* rdram, uint32_t player) {
    namespace guest = dwg::guest;
    if (rdram == nullptr) return;
    const enh::ModernPlayerScope* scope = enh::player_control::routed_scope(rdram, player);
    if (scope == nullptr || enh::player_control::state_of(rdram, player) != enh::state_fine_aim ||
        (scope->held & enh::button_r) == 0) {
        return;
    }
    guest::write_u32(rdram, enh::joypad_stick_x_word, static_cast<uint32_t>(scope->fine_aim_axes[0]));
    guest::write_u32(rdram, enh::joypad_second_stick_x_word, static_cast<uint32_t>(scope->fine_aim_axes[1]));
    guest::write_u32(rdram, enh::joypad_stick_y_word, static_cast<uint32_t>(scope->fine_aim_axes[2]));
    guest::write_u32(rdram, enh::joypad_second_stick_y_word, static_cast<uint32_t>(scope->fine_aim_axes[3]));
}

extern "C" int32_t dwg_modern_aim_entry_pitch(uint8_t* rdram, uint32_t player, int32_t native_pitch) {
    namespace guest = dwg::guest;
    if (rdram == nullptr) return native_pitch;
    enh::ModernPlayerScope* scope = enh::player_control::routed_scope(rdram, player);
    if (scope == nullptr || (scope->held & enh::button_r) == 0) return native_pitch;
    const uint8_t state = enh::player_control::state_of(rdram, player);
    const bool entering = (scope->entry_state == enh::state_ordinary && state == enh::state_fine_aim) ||
                          (scope->entry_state == 1 && state == enh::state_crouched_fire);
    if (!entering) return native_pitch;
    const int16_t heading = scope->heading_staged ? scope->staged_heading : scope->entry_heading;
    const int16_t pitch = scope->pitch_staged ? scope->staged_pitch : scope->entry_pitch;
    guest::write_u16(rdram, player + enh::player_heading, static_cast<uint16_t>(heading));
    guest::write_u16(rdram, player + enh::player_pitch, static_cast<uint16_t>(pitch));
    scope->heading_staged = scope->pitch_staged = scope->look_staged = true;
    scope->staged_heading = heading;
    scope->staged_pitch = pitch;
    return pitch;
}

extern "C" int32_t dwg_modern_locomotion_pose_heading(uint8_t* rdram, uint32_t player, int32_t native_heading) {
    namespace guest = dwg::guest;
    if (rdram == nullptr || !enh::modern_controls_enabled() || enh::active_scope_for_player(rdram, player) == nullptr) {
        return native_heading;
    }
    if (enh::player_control_traced()) {
        enh::report_player_control(enh::PlayerControlPoint::locomotion_pose, rdram, guest::read_u8(rdram, player),
                                   {.player = player,
                                    .native_heading = native_heading,
                                    .history = guest::read_u32(rdram, player + enh::player_pose_history)});
    }
    guest::write_u32(rdram, player + enh::player_pose_history, 0);
    return 0;
}
