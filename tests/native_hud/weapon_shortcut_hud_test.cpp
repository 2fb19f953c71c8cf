// The weapon shortcut HUD on the hook harness: both layouts as display-list goldens, the overlay's
// mask of kept icons, loading the shown icons before the drawer opens, and the slots that draw a
// dash (unowned, empty, out of range, no current character).

#include "hud_blocks.hpp"
#include "hud_world.hpp"

#include "modernization/game_bindings.hpp"
#include "modernization/slot_metadata.hpp"
#include "native_hud/options.hpp"
#include "native_hud/weapon_shortcut_hud.hpp"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace weapon_shortcut_hud_test {

using namespace hud_world;
using namespace hud_blocks;
namespace modernization = dwg::modernization;
namespace words = dwg::hud::hud_words;

constexpr uint32_t game = 0x80400000u;
constexpr uint32_t player = 0x80410000u;
constexpr uint32_t icons = 0x80420000u; // weapon w's icon texture at icons + 0x100 × w
constexpr uint32_t current_character_var = 0x800A3240u;
constexpr uint32_t current_game_word = 0x800FD7D4u;
constexpr uint16_t colour = 0x74E5;

int device = 0;
int settable_device() { return device; }

uint32_t owned_weapons(uint32_t c) { return game + 0x166 + 0x76 * c; }

class WeaponShortcutHud : public HudWorld {
protected:
    void SetUp() override {
        HudWorld::SetUp();
        device = 0;
        dwg::hud::set_prompt_device_source(settable_device);
        dwg::hud::set_weapon_shortcuts(true);
        memory().store_word(current_game_word, game);
        memory().store_half(current_character_var, 1);
        memory().store_byte(player, 0);
        memory().store_byte(player + 1, 1);
        ctx.set("s1", player);
        std::lock_guard lock(modernization::metadata_mutex);
        modernization::reset_save_metadata_locked();
    }
    void TearDown() override {
        dwg::hud::set_prompt_device_source(nullptr);
        dwg::hud::set_weapon_shortcuts(true);
        HudWorld::TearDown();
    }

    // Character c's four shortcut entries and quick throwable in the current game's binding.
    void shortcuts(uint32_t c, std::array<uint8_t, 4> entries, uint8_t throwable = 8) {
        std::lock_guard lock(modernization::metadata_mutex);
        modernization::GameBinding* binding = modernization::active_binding(memory().rdram());
        ASSERT_NE(binding, nullptr);
        binding->metadata.weapon_shortcuts[c] = entries;
        binding->metadata.quick_throwables[c] = throwable;
    }
    // Weapon w's icon loaded: an 18 × 18 texture of its own.
    void icon(uint32_t w) {
        item(10 + w, icons + 0x100 * w, 0xC000);
        texture(icons + 0x100 * w, 18, 18);
    }
    void draw() { dwg_draw_weapon_shortcuts(memory().rdram(), ctx.get()); }

    static Stream icon_at(uint32_t w, uint32_t x, uint32_t y) {
        (void)w;
        return concat({{marker(GameRoutine::tex_dp_init), marker(GameRoutine::tex_dp_texture_x)},
                       texture_block(18, 18, x - 9, x + 9, y - 9, y + 9)});
    }
    static Stream dash_at(uint32_t x, uint32_t y) { return fill_block(colour, x - 4, y, x + 3, y); }
    static Stream drawn(const Stream& body) {
        return concat({opening(dwg::hud::layouts::weapon_shortcuts),
                       {marker(GameRoutine::font_use_font), marker(GameRoutine::font_background)},
                       body,
                       {marker(GameRoutine::tex_dp_init)},
                       closing()});
    }
    void expect_balanced() {
        const auto report = hook_harness::check_stream(stream());
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
    }
};

TEST_F(WeaponShortcutHud, ControllerPromptsDrawTheCrossWithIconsAndDashesAndNoDigits) {
    device = 1;
    memory().store_half(owned_weapons(1), (1u << 2) | (1u << 5));
    icon(2);
    icon(5);
    shortcuts(1, {3, 0, 6, 5}); // weapons 2, none, 5, 4 (not owned)
    draw();
    const Stream expected = drawn(concat({fill_block(colour, 272, 32, 275, 48), fill_block(colour, 265, 38, 282, 41),
                                          icon_at(2, 274, 17), dash_at(298, 40), icon_at(5, 274, 63),
                                          dash_at(250, 40)}));
    EXPECT_EQ(stream(), expected) << describe(stream());
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(calls(GameRoutine::load_front_end_item).empty()) << "both icons were loaded already";
    EXPECT_EQ(calls(GameRoutine::tex_dp_texture_x)[0].a[1], icons + 0x200);
    EXPECT_EQ(calls(GameRoutine::tex_dp_texture_x)[1].a[1], icons + 0x500);
    expect_balanced();
}

TEST_F(WeaponShortcutHud, KeyboardPromptsDrawFourNumberedBoxes) {
    for (int d : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "device " << d);
        device = d;
        memory().store_word(words::cursor, list_start);
        printed.clear();
        memory().store_half(owned_weapons(1), 1u << 7);
        icon(7);
        shortcuts(1, {0, 8, 0, 0});
        draw();
        Stream body;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t l = 204 + 27 * i, r = l + 23, x = 216 + 27 * i;
            body = concat({body, fill_block(colour, l, 6, r, 6), fill_block(colour, l, 44, r, 44),
                           fill_block(colour, l, 7, l, 43), fill_block(colour, r, 7, r, 43),
                           {marker(GameRoutine::font_colour), marker(GameRoutine::font_print_xy)},
                           i == 1 ? icon_at(7, x, 32) : dash_at(x, 32)});
        }
        EXPECT_EQ(stream(), drawn(body)) << describe(stream());
        EXPECT_EQ(printed, (std::vector<std::string>{"1", "2", "3", "4"}));
        const auto& print = calls(GameRoutine::font_print_xy).back();
        EXPECT_EQ(print.a[1], 216u + 27 * 3);
        EXPECT_EQ(print.a[2], 15u);
        EXPECT_EQ((*print.stack)[0], 12u);
        EXPECT_EQ(calls(GameRoutine::font_colour).back().a, (std::array<uint32_t, 4>{128, 255, 192, 255}));
        expect_balanced();
    }
}

TEST_F(WeaponShortcutHud, OptionOffDrawsNothingAndTheMaskKeepsOnlyTheOwnedQuickThrowable) {
    memory().store_half(owned_weapons(1), 0xFFFF);
    shortcuts(1, {1, 2, 3, 4}, 9);
    EXPECT_EQ(dwg_hud_weapon_mask(memory().rdram()), (1u << 9) | 0xF) << "option on";
    dwg::hud::set_weapon_shortcuts(false);
    const auto snapshot = memory().snapshot();
    draw();
    EXPECT_EQ(memory().snapshot(), snapshot);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(dwg_hud_weapon_mask(memory().rdram()), 1u << 9);
    memory().store_half(owned_weapons(1), 0xFFFF & ~(1u << 9));
    EXPECT_EQ(dwg_hud_weapon_mask(memory().rdram()), 0u) << "an unowned throwable is not kept";
}

TEST_F(WeaponShortcutHud, NoCurrentCharacterGivesAnEmptyMaskAndDashes) {
    memory().store_half(owned_weapons(1), 0xFFFF);
    icon(0);
    shortcuts(1, {1, 1, 1, 1});
    memory().store_half(current_character_var, 3);
    EXPECT_EQ(dwg_hud_weapon_mask(memory().rdram()), 0u);
    device = 1;
    draw();
    const Stream expected = drawn(concat({fill_block(colour, 272, 32, 275, 48), fill_block(colour, 265, 38, 282, 41),
                                          dash_at(274, 17), dash_at(298, 40), dash_at(274, 63), dash_at(250, 40)}));
    EXPECT_EQ(stream(), expected) << describe(stream());
}

TEST_F(WeaponShortcutHud, AnOwnedIconIsLoadedBeforeTheDrawerOpensAndAnUnownedOneIsNot) {
    device = 1;
    memory().store_half(owned_weapons(1), 1u << 4);
    shortcuts(1, {5, 6, 0, 0}); // weapon 4 owned, weapon 5 not; neither icon loaded
    hook_harness::FakeRoutine& load = fake(GameRoutine::load_front_end_item);
    load.runs([this](uint8_t*, recomp_context*) { icon(4); });
    draw();
    ASSERT_EQ(calls(GameRoutine::load_front_end_item).size(), 1u);
    EXPECT_EQ(calls(GameRoutine::load_front_end_item)[0].a[0], 14u);
    EXPECT_EQ(calls(GameRoutine::load_front_end_item)[0].sp, caller_stack - 0x100);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], GameRoutine::load_front_end_item) << "loaded before the drawer opens";
    EXPECT_EQ(order[1], GameRoutine::font_use_font);
    const Stream expected = concat({{marker(GameRoutine::load_front_end_item)},
                                    drawn(concat({fill_block(colour, 272, 32, 275, 48),
                                                  fill_block(colour, 265, 38, 282, 41), icon_at(4, 274, 17),
                                                  dash_at(298, 40), dash_at(274, 63), dash_at(250, 40)}))});
    EXPECT_EQ(stream(), expected) << describe(stream());
    EXPECT_EQ(ctx.word("sp"), caller_stack);
}

TEST_F(WeaponShortcutHud, SecondPlayersAndUnusablePlayerRecordsDrawNothing) {
    memory().store_half(owned_weapons(1), 0xFFFF);
    shortcuts(1, {1, 0, 0, 0});
    memory().store_byte(player, 1);
    const auto second = memory().snapshot();
    draw();
    EXPECT_EQ(memory().snapshot(), second);
    EXPECT_TRUE(order.empty());
    for (uint32_t bad : {0u, 0x007FFFFFu, 0x80800000u, 0x807FFFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << bad);
        ctx.set("s1", bad);
        draw();
        EXPECT_TRUE(order.empty());
    }
}

TEST_F(WeaponShortcutHud, ShortcutBytesAboveSixteenAreEmptySlots) {
    device = 1;
    memory().store_half(owned_weapons(1), 0xFFFF);
    shortcuts(1, {17, 255, 0, 0}, 8);
    EXPECT_EQ(dwg_hud_weapon_mask(memory().rdram()), 1u << 8);
    draw();
    const Stream expected = drawn(concat({fill_block(colour, 272, 32, 275, 48), fill_block(colour, 265, 38, 282, 41),
                                          dash_at(274, 17), dash_at(298, 40), dash_at(274, 63), dash_at(250, 40)}));
    EXPECT_EQ(stream(), expected) << describe(stream());
    EXPECT_TRUE(calls(GameRoutine::load_front_end_item).empty());
}

} // namespace weapon_shortcut_hud_test
