#include "modernization/companion_hooks.hpp"

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace dwg::modernization::companion {
namespace {

constexpr int16_t kind_player = 1;
constexpr int16_t kind_companion = 2;
constexpr uint32_t companion_controller_readable = 0x28;
constexpr uint32_t companion_owner = 0x24;      // word of the companion's controller: its player object
constexpr uint32_t player_robot_control = 0x10D; // u8 of the player record, non-zero while the robot is steered
constexpr uint32_t player_companion = 0x50C;     // word of the player record

constexpr int32_t doubled_limit_input = 16383;
constexpr int32_t native_limit_input = 32767;

constexpr int64_t pause_options_screen = 6;
constexpr int64_t pause_main_screen = 1;

// An object of `kind` with its first 0x6C bytes in guest memory (no alignment asked).
bool object_of_kind(const uint8_t* rdram, uint32_t object, int16_t kind) {
    return guest::valid(object, globals::object_readable) && guest::read_s16(rdram, object + globals::object_kind) == kind;
}

} // namespace

// The hooks keep C linkage; defined here so that their bodies see this file's helpers first.

extern "C" int dwg_hide_companion(uint8_t* rdram, uint32_t object) {
    if (!dwg::modernization::hide_companion()) return 0;
    if (!object_of_kind(rdram, object, kind_companion)) return 0;
    const uint32_t controller = guest::read_u32(rdram, object + globals::object_controller);
    if (!guest::valid(controller, companion_controller_readable)) return 0;
    const uint32_t owner = guest::read_u32(rdram, controller + companion_owner);
    if (!object_of_kind(rdram, owner, kind_player)) return 0;
    const uint32_t player = guest::read_u32(rdram, owner + globals::object_controller);
    if (!guest::valid(player, globals::player_readable)) return 0;
    if (guest::read_u32(rdram, player + player_companion) != object) return 0;
    // In robot missions and cinematics the companion stays visible.
    if (guest::read_u8(rdram, player + player_robot_control) != 0) return 0;
    if (guest::read_u32(rdram, globals::cinematic_words[0]) != 0) return 0;
    return guest::read_u32(rdram, player + globals::player_cinematic_control) == 0 ? 1 : 0;
}

extern "C" int32_t dwg_robot_mission_allowance(int32_t tenths) {
    const bool doubled = dwg::modernization::double_robot_mission_time();
    if (tenths <= 0 || tenths > (doubled ? doubled_limit_input : native_limit_input))
        throw std::runtime_error("Robot mission time allowance exceeds its signed 16-bit counter");
    return doubled ? tenths * 2 : tenths;
}

extern "C" void dwg_route_pause_settings(recomp_context* ctx) {
    if (static_cast<int64_t>(ctx->r4) != pause_options_screen) return;
    const dwg::modernization::SettingsOpenRequest request = dwg::modernization::settings_open_request();
    if (request == nullptr) {
        std::fputs("DWG pause settings host request is not registered\n", stderr);
        std::fflush(stderr);
        std::abort();
    }
    ctx->r4 = pause_main_screen;
    request();
}

} // namespace dwg::modernization::companion
