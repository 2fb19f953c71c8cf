// The boss panel, the grenade counter and the modern health display on the hook harness: what each
// prints, the rectangles of its bar or boxes, when it draws nothing or hands the drawing back to the
// game. Every stream goes through the stream checker.

#include "hud_world.hpp"

#include "exit_paths.hpp"
#include "thrown.hpp"

#include "modernization/boss_target.hpp"
#include "native_hud/hud_gauges.hpp"
#include "native_hud/options.hpp"

#include <string>
#include <vector>

namespace hud_gauges_test {

using namespace hud_world;
using dwg::modernization::boss::BossTarget;
using hook_harness::exits_with_line;
using hook_harness::thrown;
namespace words = dwg::hud::hud_words;

// One fill rectangle as the drawer writes it: colour and whole-pixel corners.
struct Rect {
    uint16_t colour;
    int32_t x0, y0, x1, y1;
    friend bool operator==(const Rect&, const Rect&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rect& r) {
        return out << std::hex << r.colour << std::dec << " (" << r.x0 << ',' << r.y0 << ")-(" << r.x1 << ',' << r.y1
                   << ')';
    }
};

// The four outline rectangles of a box from (left, top) to (right, bottom).
std::vector<Rect> outline(uint16_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {{colour, left, top, right, top},
            {colour, left, bottom, right, bottom},
            {colour, left, top + 1, left, bottom - 1},
            {colour, right, top + 1, right, bottom - 1}};
}

class HudGauges : public HudWorld {
protected:
    void TearDown() override {
        dwg::hud::set_modern_health(false);
        HudWorld::TearDown();
    }

    // The fill rectangles of the stream, in order, read back from their colour and corner commands.
    std::vector<Rect> rects() {
        std::vector<Rect> found;
        const auto s = stream();
        for (size_t i = 0; i + 3 < s.size(); ++i) {
            if (s[i].w0 != 0xE7000000u || s[i + 1].w0 != 0xEF300000u || s[i + 2].w0 != 0xF7000000u ||
                (s[i + 3].w0 >> 24) != 0xF6u) {
                continue;
            }
            const uint32_t colour = s[i + 2].w1;
            EXPECT_EQ(colour >> 16, colour & 0xFFFFu) << "the colour is written twice";
            const auto px = [](uint32_t field) { return static_cast<int32_t>(field & 0xFFFu) / 4; };
            found.push_back({static_cast<uint16_t>(colour & 0xFFFFu), px(s[i + 3].w1 >> 12), px(s[i + 3].w1),
                             px(s[i + 3].w0 >> 12), px(s[i + 3].w0)});
        }
        return found;
    }
    void expect_balanced() {
        const auto report = hook_harness::check_stream(stream());
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
    }
    bool nothing_written() { return memory().load_word(words::cursor) == list_start && order.empty(); }
};

// ---- boss panel ---------------------------------------------------------------------------------

std::vector<Rect> bar(uint16_t colour, std::vector<int32_t> fills) {
    std::vector<Rect> all;
    for (int32_t k = 0; k < 10; ++k) {
        const auto box = outline(colour, 121 + 8 * k, 39, 126 + 8 * k, 44);
        all.insert(all.end(), box.begin(), box.end());
        if (fills[k] > 0) all.push_back({colour, 122 + 8 * k, 40, 121 + 8 * k + fills[k], 43});
    }
    return all;
}

TEST_F(HudGauges, TheBossPanelShowsTheBarAndThePercentageRoundedUp) {
    struct Case {
        const char* name;
        BossTarget target;
        std::vector<int32_t> fills;
        const char* percentage;
    };
    const Case cases[] = {
        {"70 of 100", {"LEFT CLAW", 70, 100, true, false}, {4, 4, 4, 4, 4, 4, 4, 0, 0, 0}, "TARGET 70%"},
        {"1 of 1000", {"LEFT CLAW", 1, 1000, true, false}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "TARGET 1%"},
        {"3 of 10", {"LEFT CLAW", 3, 10, true, false}, {4, 4, 4, 0, 0, 0, 0, 0, 0, 0}, "TARGET 30%"},
        {"995 of 1000", {"LEFT CLAW", 995, 1000, true, false}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, "TARGET 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory().store_word(words::cursor, list_start);
        printed.clear();
        dwg::hud::draw_boss_panel(memory().rdram(), ctx.get(), c.target);
        EXPECT_EQ(printed, (std::vector<std::string>{"LEFT CLAW", "WEAK POINT", c.percentage}));
        EXPECT_EQ(rects(), bar(0x9EFB, c.fills));
        expect_balanced();
    }
    // Placement: centred at x 160 on rows 15, 29 and 53 with flags 12; label and percentage in white.
    const auto& prints = calls(GameRoutine::font_print_xy);
    ASSERT_GE(prints.size(), 3u);
    const auto last = prints.end() - 3;
    for (size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(last[row].a[1], 160u);
        EXPECT_EQ(last[row].a[2], (std::array<uint32_t, 3>{15, 29, 53})[row]);
        EXPECT_EQ((*last[row].stack)[0], 12u);
    }
    EXPECT_EQ(calls(GameRoutine::font_colour).back().a, (std::array<uint32_t, 4>{232, 240, 240, 255}));
}

TEST_F(HudGauges, TheBossPanelStatusRulesTheBarAndItsColour) {
    struct Case {
        const char* name;
        BossTarget target;
        const char* status;
        std::array<uint32_t, 4> colour;
        bool bar;
    };
    const Case cases[] = {
        {"armoured", {"HEAD", 50, 100, false, false}, "ARMOURED", {255, 211, 78, 255}, true},
        {"destroyed", {"HEAD", 0, 100, true, true}, "TARGET CLEARED", {144, 152, 160, 255}, false},
        {"full 0", {"HEAD", 5, 0, true, false}, "WEAK POINT", {153, 221, 232, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory().store_word(words::cursor, list_start);
        printed.clear();
        const size_t colours_before = calls(GameRoutine::font_colour).size();
        dwg::hud::draw_boss_panel(memory().rdram(), ctx.get(), c.target);
        const auto& colours = calls(GameRoutine::font_colour);
        ASSERT_GE(colours.size(), colours_before + 2);
        EXPECT_EQ(colours[colours_before + 1].a, c.colour);
        if (c.bar) {
            EXPECT_EQ(printed, (std::vector<std::string>{"HEAD", c.status, "TARGET 50%"}));
            EXPECT_EQ(rects(), bar(0xFE93, {4, 4, 4, 4, 4, 0, 0, 0, 0, 0}));
        } else {
            EXPECT_EQ(printed, (std::vector<std::string>{"HEAD", c.status}));
            EXPECT_TRUE(rects().empty());
        }
        expect_balanced();
    }
}

TEST_F(HudGauges, TheBossHookDrawsNothingWithoutATarget) {
    dwg::modernization::boss::set_target_hud(false);
    memory().store_word(0x80260000u, 0);
    ctx.set("s1", 0x80260000u);
    dwg_draw_boss_health(memory().rdram(), ctx.get());
    EXPECT_TRUE(nothing_written());
}

TEST_F(HudGauges, ABossLabelTooLongForTheScratchEndsTheProcess) {
    const std::string label(64, 'X');
    EXPECT_TRUE(exits_with_line(
        [&] { dwg::hud::draw_boss_panel(memory().rdram(), ctx.get(), {label.c_str(), 1, 2, true, false}); },
        "DWG HUD label exceeds native scratch capacity\n"));
}

// ---- grenade counter ----------------------------------------------------------------------------

constexpr uint32_t player_record = 0x80260000u;
constexpr uint32_t character_record = 0x80261000u;
constexpr uint32_t quick_weapon = 8; // the default quick throwable, with no game bound
constexpr uint32_t icon_object = 0x80262000u;

class GrenadeCounter : public HudGauges {
protected:
    void SetUp() override {
        HudGauges::SetUp();
        memory().store_byte(player_record, 0);
        memory().store_byte(player_record + 1, 1);
        ctx.set("s1", player_record);
        fake(GameRoutine::main_get_game_character).returns(character_record);
        fake(GameRoutine::load_front_end_item).runs([this](uint8_t*, recomp_context* call) {
            item(static_cast<uint32_t>(call->r4), icon_object, 0xC000);
        });
        texture(icon_object, 16, 8);
    }
    void own(bool owned, int16_t ammunition) {
        memory().store_half(character_record + 0x0A, owned ? (1u << quick_weapon) | 0x3u : 0x3u);
        memory().store_half(character_record + 0x14 + 2 * quick_weapon, static_cast<uint16_t>(ammunition));
    }
};

TEST_F(GrenadeCounter, AnOwnedThrowableShowsItsIconAndAmmunition) {
    for (int16_t ammunition : {int16_t{7}, int16_t{-3}}) {
        SCOPED_TRACE(ammunition);
        memory().store_word(words::cursor, list_start);
        printed.clear();
        own(true, ammunition);
        dwg_draw_grenade_counter(memory().rdram(), ctx.get());
        EXPECT_EQ(printed, (std::vector<std::string>{ammunition < 0 ? "0" : "7"}));
        expect_balanced();
    }
    const auto& character = calls(GameRoutine::main_get_game_character);
    ASSERT_FALSE(character.empty());
    EXPECT_EQ(character.front().a[0], 0u);
    EXPECT_EQ(character.front().a[1], 1u);
    EXPECT_EQ(character.front().sp, caller_stack);
    // The icon item was loaded once, on the lowered stack, then only used.
    const auto& loads = calls(GameRoutine::load_front_end_item);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads.front().a[0], 10 + quick_weapon);
    EXPECT_EQ(loads.front().sp, caller_stack - 0x100);
    const auto& texture_load = calls(GameRoutine::tex_dp_texture_x).back();
    EXPECT_EQ(texture_load.a[1], icon_object);
    const auto& print = calls(GameRoutine::font_print_xy).back();
    EXPECT_EQ(print.a[1], 27u);
    EXPECT_EQ(print.a[2], 221u);
    EXPECT_EQ((*print.stack)[0], 8u);
    EXPECT_EQ(calls(GameRoutine::font_colour).back().a, (std::array<uint32_t, 4>{128, 255, 192, 255}));
    // The 16 × 8 icon fills 18 × 9 around (17, 221): [8, 26) × [217, 226).
    const auto s = stream();
    bool placed = false;
    for (const StreamCommand& c : s) placed |= c.w0 == (0xE4000000u | (26u * 4) << 12 | 226u * 4) &&
                                               c.w1 == ((8u * 4) << 12 | 217u * 4);
    EXPECT_TRUE(placed);
}

TEST_F(GrenadeCounter, NoCounterWithoutTheThrowableOrTheFirstPlayer) {
    struct Case {
        const char* name;
        bool owned;
        uint8_t player;
        uint32_t record;
    };
    for (const Case& c : {Case{"not owned", false, 0, character_record}, Case{"second player", true, 1, character_record},
                          Case{"record outside memory", true, 0, 0x80800000u - 0x40},
                          Case{"odd record", true, 0, character_record + 1}}) {
        SCOPED_TRACE(c.name);
        own(c.owned, 5);
        memory().store_byte(player_record, c.player);
        fake(GameRoutine::main_get_game_character).returns(c.record);
        memory().store_word(words::cursor, list_start);
        order.clear();
        dwg_draw_grenade_counter(memory().rdram(), ctx.get());
        // Only the character look-up (its marker) when the first player was found; no drawer.
        const std::vector<GameRoutine> looked_up = {GameRoutine::main_get_game_character};
        EXPECT_EQ(order, c.player == 0 ? looked_up : std::vector<GameRoutine>{});
        EXPECT_EQ(stream().size(), order.size());
    }
    memory().store_word(words::cursor, list_start);
    order.clear();
    ctx.set("s1", 0);
    dwg_draw_grenade_counter(memory().rdram(), ctx.get());
    EXPECT_TRUE(nothing_written()) << "a player record outside memory";
    EXPECT_EQ(calls(GameRoutine::load_front_end_item).size(), 0u);
}

TEST_F(GrenadeCounter, AnUnreadableIconThrowsAfterTheDrawerClosed) {
    own(true, 2);
    texture(icon_object, 0, 8);
    item(10 + quick_weapon, icon_object, 0xC000);
    EXPECT_EQ(thrown([&] { dwg_draw_grenade_counter(memory().rdram(), ctx.get()); }),
              "Invalid native weapon HUD icon");
    expect_balanced();
}

// ---- modern health ------------------------------------------------------------------------------

constexpr uint32_t player_object = 0x80270000u;
constexpr uint32_t stats = 0x80271000u;

class ModernHealth : public HudGauges {
protected:
    void SetUp() override {
        HudGauges::SetUp();
        dwg::hud::set_modern_health(true);
        memory().store_byte(dwg::hud::gauge_words::health_gate, 1);
        memory().store_word(player_object + 0x4C, stats);
        ctx.set("a0", player_object);
    }
    void health(int16_t h, uint32_t containers) {
        memory().store_half(stats + 6, static_cast<uint16_t>(h));
        ctx.set("a2", containers);
    }
};

std::vector<Rect> boxes(int32_t full) {
    std::vector<Rect> all;
    for (int32_t i = 0; i < 4; ++i) {
        const auto box = outline(0xFE93, 48 + 8 * i, 5, 53 + 8 * i, 10);
        all.insert(all.end(), box.begin(), box.end());
        if (i < full) all.push_back({0xFE93, 49 + 8 * i, 6, 52 + 8 * i, 9});
    }
    return all;
}

TEST_F(ModernHealth, BoxesAndPercentageFollowTheContainers) {
    struct Case {
        int16_t health;
        uint32_t containers;
        dwg::hud::HealthReading reading;
        const char* percentage;
    };
    const Case cases[] = {
        {700, 0, {700, 1024, 4, 2, 188, 256, true}, "0%"},
        {1500, 2, {1500, 3584, 4, 1, 732, 768, true}, "100%"},
        {600, 1, {600, 2304, 4, 1, 88, 512, true}, "35%"},
        {5000, 1, {2304, 2304, 4, 4, 256, 512, true}, "100%"},
        {-20, 3, {0, 4864, 4, 0, 0, 1024, true}, "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " with " << c.containers);
        memory().store_word(words::cursor, list_start);
        printed.clear();
        health(c.health, c.containers);
        EXPECT_EQ(dwg::hud::read_health(memory().rdram(), player_object, static_cast<int32_t>(c.containers)),
                  c.reading);
        EXPECT_EQ(dwg_draw_modern_health(memory().rdram(), ctx.get()), 1);
        EXPECT_EQ(printed, (std::vector<std::string>{c.percentage}));
        EXPECT_EQ(rects(), boxes(c.reading.full));
        expect_balanced();
    }
    const auto& print = calls(GameRoutine::font_print_xy).back();
    EXPECT_EQ(print.a[1], 43u);
    EXPECT_EQ(print.a[2], 8u);
    EXPECT_EQ((*print.stack)[0], 9u);
}

TEST_F(ModernHealth, TheGameDrawsWhenTheReadingOrTheGateFails) {
    struct Case {
        const char* name;
        uint32_t object;
        uint32_t stats_word;
        uint32_t containers;
        uint8_t gate;
        bool option;
    };
    const Case cases[] = {
        {"13 containers", player_object, stats, 13, 1, true},
        {"negative containers", player_object, stats, 0xFFFFFFFFu, 1, true},
        {"stats word 0", player_object, 0, 1, 1, true},
        {"odd stats", player_object, stats + 1, 1, 1, true},
        {"stats at the end of memory", player_object, 0x807FFFFCu, 1, 1, true},
        {"object outside memory", 0x807FFFC0u, stats, 1, 1, true},
        {"unaligned object", player_object + 2, stats, 1, 1, true},
        {"gate closed", player_object, stats, 1, 0, true},
        {"option off", player_object, stats, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        health(900, c.containers);
        memory().store_word(player_object + 0x4C, c.stats_word);
        memory().store_byte(dwg::hud::gauge_words::health_gate, c.gate);
        dwg::hud::set_modern_health(c.option);
        ctx.set("a0", c.object);
        const auto snapshot = memory().snapshot();
        EXPECT_EQ(dwg_draw_modern_health(memory().rdram(), ctx.get()), 0);
        EXPECT_TRUE(memory().changes_since(snapshot).empty());
        EXPECT_TRUE(nothing_written());
    }
    EXPECT_EQ(dwg::hud::read_health(memory().rdram(), player_object, 13), dwg::hud::HealthReading{});
}

TEST_F(ModernHealth, ACursorThatCannotTakeTheBlockEndsTheProcess) {
    health(900, 1);
    memory().store_word(words::cursor, list_start + 4);
    EXPECT_TRUE(exits_with_line([&] { dwg_draw_modern_health(memory().rdram(), ctx.get()); },
                                "DWG HUD invalid display-list cursor 80300004\n"));
}

} // namespace hud_gauges_test
