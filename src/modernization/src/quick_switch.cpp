#include "modernization/quick_actions.hpp"

#include "modernization/game_state.hpp"
#include "modernization/options.hpp"
#include "modernization/sprint.hpp"
#include "player_records.hpp"

namespace dwg::modernization::quick_switch {
namespace {

constexpr uint32_t unavailable_flag_base = 90; // flag 90 + t: character t cannot be switched to
constexpr uint32_t character_count = 3;

uint32_t word(gpr value) { return static_cast<uint32_t>(value); }
gpr extended(uint32_t value) { return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value))); }

bool switch_blocked(const uint8_t* rdram, const recomp_context& ctx) {
    return quick_action_state().quick_grenade.state != QuickGrenade::idle || !quick_character_switching() ||
           ctx.r2 != 0 || !players::play_running(rdram) || guest::read_u8(rdram, globals::health_guard_byte) != 0 ||
           cinematic_active(rdram);
}

bool available(const uint8_t* rdram, uint32_t game, uint32_t character) {
    return game_flag(rdram, game, character) && !game_flag(rdram, game, unavailable_flag_base + character);
}

} // namespace
} // namespace dwg::modernization::quick_switch

namespace mod = dwg::modernization;

extern "C" int dwg_prepare_quick_character_switch(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::quick_switch;
    namespace guest = dwg::guest;
    namespace globals = mod::globals;
    if (rdram == nullptr || ctx == nullptr) return 0;
    mod::QuickActionState& s = mod::quick_action_state();
    const uint16_t actions = mod::weapon_actions();
    const bool switch_held = mod::quick_switch_action();
    const bool sprint_held = mod::sprint_action();
    // Shortcut edges pressed while QUICK_SWITCH is held are the switch's own modifiers.
    s.pressed_weapon_actions = switch_held ? 0 : static_cast<uint16_t>(actions & ~s.previous_weapon_actions);
    s.previous_weapon_actions = actions;
    if (!s.actions_initialized) {
        s.previous_sprint_action = sprint_held;
        s.previous_quick_switch_action = switch_held;
        mod::sprint_state().previous_mode = static_cast<int32_t>(mod::sprint_mode());
        s.actions_initialized = true;
        return 0;
    }
    mod::sprint_mode_step(sprint_held, s.previous_sprint_action);
    const bool edge = switch_held && !s.previous_quick_switch_action;
    s.previous_quick_switch_action = switch_held;
    s.previous_sprint_action = sprint_held;
    if (!edge || switch_blocked(rdram, *ctx)) return 0;
    const auto game = mod::players::current_game(rdram, 1);
    if (!game) return 0;
    const int16_t current = guest::read_s16(rdram, globals::next_character);
    if (current < 0 || current > 2) return 0;
    const auto c = static_cast<uint32_t>(current);
    uint32_t target = (c + 1) % character_count;
    if (!available(rdram, *game, target)) {
        target = (c + 2) % character_count;
        if (!available(rdram, *game, target)) return 0;
    }
    const uint32_t record = globals::character_record(*game, target);
    const uint16_t location = guest::read_u16(rdram, record + globals::character_location);
    ctx->r4 = extended(location >> 5);
    ctx->r6 = extended(location & 0x1Fu);
    ctx->r8 = extended(guest::read_u16(rdram, record + globals::character_restart) & 0x1Fu);
    ctx->r5 = extended(target);
    return 1;
}

extern "C" void dwg_commit_quick_character_switch(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::quick_switch;
    namespace guest = dwg::guest;
    namespace globals = mod::globals;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t character = word(ctx->r5);
    const auto game = mod::players::current_game(rdram, 1);
    if (character > 2 || !game) return;
    const uint32_t record = globals::character_record(*game, character);
    const auto location = static_cast<uint16_t>(word(ctx->r4) << 5 | (word(ctx->r6) & 0x1Fu));
    guest::write_u16(rdram, record + globals::character_location, location);
    // The restart point is the low five bits of the halfword at +4, that is of its byte at +5.
    const uint32_t restart_byte = record + globals::character_restart + 1;
    const uint8_t kept = guest::read_u8(rdram, restart_byte) & 0xE0u;
    guest::write_u8(rdram, restart_byte, static_cast<uint8_t>(kept | (word(ctx->r8) & 0x1Fu)));
}
