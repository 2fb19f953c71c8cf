// The small input hooks of the modern controls: Interact as A in the interaction controllers, the
// robot's pitch sign and the companion's controller check.

#include "enhancements/modern_input_hooks.hpp"

#include "enhancements/modern_controls.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements::input_hooks {

namespace guest = dwg::guest;

// The robot's record points at its object (+ 0x24), whose + 0x68 is the player; the player's byte
// + 0x10D is 1 when the robot's pitch runs the other way.
constexpr uint32_t robot_object_word = 0x24;
constexpr uint32_t object_player_word = 0x68;
constexpr uint32_t object_record_bytes = 0x6C;
constexpr uint32_t robot_player_bytes = 0x10E;
constexpr uint32_t robot_pitch_sign_byte = 0x10D;
constexpr uint32_t robot_record_stack_slot = 0x19C;

// The companion's controller index and the controllers' presence records (6 bytes each).
constexpr uint32_t companion_controller_byte = 0x800FB101u;
constexpr uint32_t controller_status_records = 0x800FB0C4u;
constexpr uint32_t companion_object_bytes = 0x98;
constexpr uint32_t companion_control_byte = 0x94;
constexpr uint32_t companion_active_byte = 0x800A4FC8u;

gpr sign_extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

// Whether the robot of `record` drives a player whose pitch runs the other way.
bool robot_pitch_inverted(const uint8_t* rdram, uint32_t record) {
    if (!guest::valid(record, robot_object_word + 4)) return false;
    const uint32_t object = guest::read_u32(rdram, record + robot_object_word);
    if (!guest::valid(object, object_record_bytes)) return false;
    const uint32_t player = guest::read_u32(rdram, object + object_player_word);
    if (!guest::valid(player, robot_player_bytes)) return false;
    return guest::read_u8(rdram, player + robot_pitch_sign_byte) == 1;
}

// The pitch as the robot should see it, sign-extended as the register holds a word.
gpr routed_pitch(const uint8_t* rdram, uint32_t record, gpr pitch) {
    uint32_t word = static_cast<uint32_t>(pitch);
    if (modern_controls_enabled() && robot_pitch_inverted(rdram, record)) word = 0u - word;
    return sign_extended(static_cast<int32_t>(word));
}

} // namespace dwg::enhancements::input_hooks

namespace enh = dwg::enhancements;

extern "C" void dwg_route_interaction_buttons(recomp_context* ctx) {
    if (ctx != nullptr && (ctx->r2 & enh::button_interact) != 0) ctx->r2 |= enh::button_a;
}

extern "C" void dwg_route_robot_pitch(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) return;
    ctx->r3 = enh::input_hooks::routed_pitch(rdram, static_cast<uint32_t>(ctx->r16), ctx->r3);
}

extern "C" void dwg_route_robot_target_pitch(uint8_t* rdram, recomp_context* ctx) {
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t slot = static_cast<uint32_t>(ctx->r29) + enh::input_hooks::robot_record_stack_slot;
    const uint32_t record = guest::valid(slot, 4) ? guest::read_u32(rdram, slot) : 0;
    ctx->r16 = enh::input_hooks::routed_pitch(rdram, record, ctx->r16);
}

extern "C" void dwg_validate_companion_controller(uint8_t* rdram, recomp_context* ctx) {
    namespace hooks = enh::input_hooks;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t object = static_cast<uint32_t>(ctx->r16);
    if (!guest::valid(object, hooks::companion_object_bytes)) return;
    const uint8_t controller = guest::read_u8(rdram, hooks::companion_controller_byte);
    if (controller <= 3 && guest::read_u8(rdram, hooks::controller_status_records + 6u * controller) == 0) return;
    const uint32_t control = object + hooks::companion_control_byte;
    guest::write_u8(rdram, control, guest::read_u8(rdram, control) & 0x7Fu);
    guest::write_u8(rdram, hooks::companion_active_byte, 0);
}
