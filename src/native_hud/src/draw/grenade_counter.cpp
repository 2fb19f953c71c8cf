#include "modernization/game_bindings.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/hud_gauges.hpp"

#include <algorithm>
#include <cstdio>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t player_record_bytes = 2;     // index and character
constexpr uint32_t character_record_bytes = 0x76; // through the last weapon's ammunition
constexpr uint32_t owned_weapons = 0x0A;
constexpr uint32_t ammunition = 0x14;
constexpr uint32_t weapon_count = 16; // the owned-weapons word has one bit each
constexpr uint32_t grenade_icon_items = 10;
constexpr uint32_t load_stack_drop = 0x100u;

recomp_context routine_context(const recomp_context& ctx) {
    recomp_context copy = ctx;
    copy.f_odd = copy.mips3_float_mode ? &copy.f1.u32l : &copy.f0.u32h;
    return copy;
}

} // namespace

} // namespace dwg::hud

extern "C" void dwg_draw_grenade_counter(uint8_t* rdram, recomp_context* ctx) {
    using namespace dwg::hud;
    const auto player = static_cast<uint32_t>(ctx->r17);
    if (!guest::valid(player, player_record_bytes) || guest::read_u8(rdram, player) != 0) return;
    const int8_t character = guest::read_s8(rdram, player + 1);

    recomp_context call = routine_context(*ctx);
    call.r4 = 0;
    call.r5 = character;
    game_routine(GameRoutine::main_get_game_character)(rdram, &call);
    const auto record = static_cast<uint32_t>(call.r2);

    const uint32_t weapon =
        dwg::modernization::weapon_shortcuts(rdram, static_cast<uint8_t>(character) & 3u).quick_throwable;
    // Only weapons with an ownership bit have an ammunition count inside the record.
    if (weapon >= weapon_count || !guest::valid(record, character_record_bytes, 2)) return;
    if ((guest::read_u16(rdram, record + owned_weapons) >> weapon & 1u) == 0) return;
    const int16_t count = guest::read_s16(rdram, record + ammunition + 2 * weapon);

    const uint32_t item = grenade_icon_items + weapon;
    if (guest::read_u8(rdram, hud_words::item_loaded + item) == 0) {
        recomp_context load = routine_context(*ctx);
        load.r29 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r29) - load_stack_drop);
        load.r4 = static_cast<int32_t>(item);
        game_routine(GameRoutine::load_front_end_item)(rdram, &load);
    }

    NativeHudDraw drawer(rdram, ctx, layouts::grenade_counter);
    draw_weapon_icon(drawer, rdram, weapon, 17, 221);
    char line[8];
    std::snprintf(line, sizeof line, "%d", std::max<int>(count, 0));
    drawer.text(line, 27, 221, text_flags::grenade_count, 128, 255, 192);
}
