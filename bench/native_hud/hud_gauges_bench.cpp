// Prints the median time of one HUD frame with the boss panel, the grenade counter and the modern
// health display (each through its own drawer, with stand-ins for the game's routines that append one
// command each), next to the median time of writing the same number of display-list words, and
// their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/guest_words.hpp"
#include "bench_support/median.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/hud_gauges.hpp"
#include "native_hud/options.hpp"

namespace {

using namespace bench_guest;

constexpr uint32_t list_start = 0x80300000u;
constexpr uint32_t caller_stack = 0x80200000u;
constexpr uint32_t item_types = 0x80250000u;
constexpr uint32_t player_record = 0x80260000u;
constexpr uint32_t character_record = 0x80261000u;
constexpr uint32_t icon = 0x80262000u;
constexpr uint32_t player_object = 0x80270000u;
constexpr uint32_t stats = 0x80271000u;
constexpr uint32_t quick_weapon = 8; // the default quick throwable



// The game's routines as one appended command each.
void append_one(uint8_t*, recomp_context*) {
    const uint32_t cursor = word(dwg::hud::hud_words::cursor);
    word(cursor, 0xE6000000u);
    word(cursor + 4, 0);
    word(dwg::hud::hud_words::cursor, cursor + 8);
}
void character_lookup(uint8_t* rdram, recomp_context* ctx) {
    append_one(rdram, ctx);
    ctx->r2 = static_cast<int32_t>(character_record);
}

} // namespace

int main() {
    namespace words = dwg::hud::hud_words;
    for (std::string_view name : dwg::hud::game_routine_names) dwg::hud::set_game_routine(name, &append_one);
    dwg::hud::set_game_routine("mainGetGameCharacter", &character_lookup);
    dwg::hud::set_modern_health(true);

    word(words::item_types_pointer, item_types);
    byte(words::item_loaded + 10 + quick_weapon, 1);
    word(words::item_objects + 4 * (10 + quick_weapon), icon);
    half(item_types + 2 * (10 + quick_weapon), 0xC000);
    byte(icon, 16);
    byte(icon + 1, 8);
    half(character_record + 0x0A, 1u << quick_weapon);
    half(character_record + 0x14 + 2 * quick_weapon, 5);
    byte(dwg::hud::gauge_words::health_gate, 1);
    word(player_object + 0x4C, stats);
    half(stats + 6, 1500);

    recomp_context ctx{};
    ctx.r29 = static_cast<int32_t>(caller_stack);
    ctx.r17 = static_cast<int32_t>(player_record);
    const dwg::modernization::boss::BossTarget target{"LEFT CLAW", 70, 100, true, false};
    const auto frame = [&] {
        word(words::cursor, list_start);
        dwg::hud::draw_boss_panel(memory.data(), &ctx, target);
        dwg_draw_grenade_counter(memory.data(), &ctx);
        ctx.r4 = static_cast<int32_t>(player_object);
        ctx.r6 = 2;
        dwg_draw_modern_health(memory.data(), &ctx);
    };
    frame();
    const uint32_t frame_words = (word(words::cursor) - list_start) / 4;

    uint64_t sink = 0;
    const double frame_ns = dwg::bench::median_ns_per_call(20'000, [&] {
        frame();
        sink += word(list_start + 4);
    });
    const double words_ns = dwg::bench::median_ns_per_call(20'000, [&] {
        uint32_t cursor = list_start;
        for (uint32_t i = 0; i < frame_words; ++i, cursor += 4) word(cursor, i ^ static_cast<uint32_t>(sink));
        sink += word(list_start + 4);
    });

    std::printf("HUD frame with boss panel, grenade counter and health (%u words): %.0f ns; writing %u words: %.0f ns; "
                "ratio %.2f (checksum %llu)\n",
                frame_words, frame_ns, frame_words, words_ns, frame_ns / words_ns,
                static_cast<unsigned long long>(sink));
    return 0;
}
